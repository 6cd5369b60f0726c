/*
 * Wraps the socket calls so that a half-made socket cannot leak: each factory holds the descriptor
 * in `made` from the start, and returning `{}` after a failed step lets the destructor close it.
 * The local `error` objects are there to keep the calls from printing; the reason itself is
 * dropped.
 */
#include "net/owned_socket.h"

namespace zmx {

OwnedSocket OwnedSocket::Listening(const sockaddr& local, int backlog) {
  NetError error;
  OwnedSocket made(socket(&error));
  if (!made.IsOpen() || bind(made.fd_, local, &error) != 0 || listen(made.fd_, backlog, &error) != 0)
    return {};
  return made;
}

OwnedSocket OwnedSocket::Connected(const sockaddr& peer, std::optional<u16> local_port) {
  NetError error;
  OwnedSocket made = Unconnected(local_port);
  if (!made.IsOpen() || connect(made.fd_, peer, &error) != 0) return {};
  return made;
}

OwnedSocket OwnedSocket::Unconnected(std::optional<u16> local_port) {
  NetError error;
  OwnedSocket made(socket(&error));
  if (!made.IsOpen()) return {};
  // The option must be set before `bind`, which is where it counts. Without a local port both are
  // skipped.
  if (local_port && (socket_enable(made.fd_, NET_LEVEL_SOCKET, NET_SO_REUSEADDR, &error) != 0 ||
                     bind(made.fd_, {.port = *local_port}, &error) != 0))
    return {};
  return made;
}

std::optional<sockaddr> OwnedSocket::LocalAddress() const {
  NetError error;
  sockaddr local;
  if (getsockname(fd_, &local, &error) != 0) return std::nullopt;
  return local;
}

bool OwnedSocket::Send(std::span<const u8> data) const {
  NetError error;
  return send(fd_, data, &error) >= 0;
}

int OwnedSocket::Receive(std::span<u8> buffer) const {
  NetError error;
  return recv(fd_, buffer, &error);
}

void OwnedSocket::Close() {
  NetError error;
  // `fd_` becomes NONE before the call, so a second `Close`, or the destructor after it, does
  // nothing.
  if (IsOpen()) socket_close(std::exchange(fd_, NONE), &error);
}

}  // namespace zmx
