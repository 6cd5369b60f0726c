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
  OwnedSocket(OwnedSocket&& other) noexcept : fd_(std::exchange(other.fd_, NONE)) {}
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    Close();
    fd_ = std::exchange(other.fd_, NONE);
    return *this;
  }
  ~OwnedSocket() { Close(); }

  // Both give one that is not open when they fail. A local port may be shared by several connections.
  static OwnedSocket Listening(const sockaddr& local, int backlog);
  static OwnedSocket Connected(const sockaddr& peer, std::optional<u16> local_port = std::nullopt);
  static OwnedSocket Unconnected(std::optional<u16> local_port = std::nullopt);  // For `connect_or`.

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  std::optional<sockaddr> LocalAddress() const;

  bool Send(std::span<const u8> data) const;
  bool Send(std::string_view text) const { return Send(bytes_of(text)); }
  int Receive(std::span<u8> buffer) const;  // As `recv`.
  void Close();

 private:
  static constexpr int NONE = -1;

  int fd_ = NONE;
};

}  // namespace zmx
