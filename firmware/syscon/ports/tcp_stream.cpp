#include "syscon/ports/tcp_stream.h"

#include "net/socket.h"

namespace zmx {

std::optional<size_t> tcp_receive_or(int fd, std::span<u8> buffer, semaphore* limit, semaphore* event) {
  semaphore* const data = recv_begin(fd);
  if (data == nullptr) return std::nullopt;
  if (procure_one({data, limit, event}) != 0) {
    recv_cancel(fd);
    return 0;
  }
  recv_complete(fd);
  NetError ignored = NET_OK;
  const int count = recv(fd, buffer, &ignored);
  return count > 0 ? std::optional(static_cast<size_t>(count)) : std::nullopt;
}

void tcp_break_send(int fd) {
  NetError ignored = NET_OK;
  const Linger reset{.on = 1, .seconds = 0};
  setsockopt(fd, NET_LEVEL_SOCKET, NET_SO_LINGER, &reset, sizeof(reset), &ignored);
  shutdown(fd, &ignored);
}

void tcp_close(int fd) {
  NetError ignored = NET_OK;
  if (fd >= 0) socket_close(fd, &ignored);
}

}  // namespace zmx
