// A socket descriptor that is closed when its owner lets go of it. Its calls fail without printing.
#pragma once

#include <optional>
#include <utility>

#include "base/bytes.h"
#include "net/socket.h"

namespace zmx {

class OwnedSocket {
 public:
  OwnedSocket() = default;
  explicit OwnedSocket(int fd) : fd_(fd) {}
  OwnedSocket(OwnedSocket&& other) noexcept
      : fd_(std::exchange(other.fd_, NONE)), stall_limit_ms_(other.stall_limit_ms_) {}
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    Close();
    fd_ = std::exchange(other.fd_, NONE);
    stall_limit_ms_ = other.stall_limit_ms_;
    return *this;
  }
  ~OwnedSocket() { Close(); }

  // Both give one that is not open when they fail. A local port may be shared by several connections.
  static OwnedSocket Listening(const sockaddr& local, int backlog);
  static OwnedSocket Connected(const sockaddr& peer, std::optional<u16> local_port = std::nullopt);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::optional<sockaddr> LocalAddress() const;

  // For a client's connection: from then on a send that its peer holds up for so long resets it, and fails.
  void LimitStalls(u32 ms = SEND_STALL_LIMIT_MS) { stall_limit_ms_ = ms; }

  bool Send(std::span<const u8> data) const;
  bool Send(std::string_view text) const { return Send(bytes_of(text)); }
  int Receive(std::span<u8> buffer) const;  // As `recv`.
  void Close();

 private:
  static constexpr int NONE = -1;

  int fd_ = NONE;
  std::optional<u32> stall_limit_ms_;
};

}  // namespace zmx
