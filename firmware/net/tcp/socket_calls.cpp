// The socket calls that make, join and end connections.
#include <algorithm>
#include <array>

#include "base/assert.h"
#include "base/c_string.h"
#include "net/socket.h"
#include "net/tcp/descriptors.h"
#include "net/tcp/user_requests.h"

namespace zmx {
namespace {

constexpr int MAX_BACKLOG = 5;

Outcome open_socket() {
  const StackLock hold;
  // The descriptor comes first, so a full table is noticed before a record is taken; `socreate`
  // may sleep until one is free.
  const int fd = descriptor_reserve();
  if (fd < 0) return NET_ENFILE;
  if (Socket* so = socreate()) {
    descriptor_open(fd, *so);
    return fd;
  }
  descriptor_free(fd);
  return NET_ENOBUFS;
}

// Connections that were queued before the listener was shut down can still be accepted.
bool will_never_accept(const Socket& listener) {
  return !listener.so_q.NotEmpty() && listener.Is(SS_CANTRCVMORE);
}

Outcome accept_queued(Socket& listener, sockaddr* peer) {
  if (will_never_accept(listener)) return NET_ECONNABORTED;
  if (const NetError error = listener.TakeError()) return error;
  // Reserved before the connection leaves the queue: if no descriptor is free, the connection
  // stays there for a later accept. `soaccept` asserts that the queue is not empty.
  const int fd = descriptor_reserve();
  if (fd < 0) return NET_ENFILE;

  Socket& so = soaccept(listener);
  descriptor_open(fd, so);
  if (peer != nullptr) {
    *peer = {};
    // A peer that has already gone leaves the address blank, and the accept still succeeds.
    if (!so.Is(SS_ISDISCONNECTED)) tcp_usrreq(so, TcpRequest::PEER_ADDRESS, peer);
  }
  return fd;
}

bool still_connecting(const Socket& so) { return so.Is(SS_ISCONNECTING) && so.so_error == NET_OK; }

NetError how_connecting_ended(Socket& so) {
  if (const NetError error = so.TakeError()) return error;
  return so.Is(SS_ISCONNECTED) ? NET_OK : NET_ECONNABORTED;  // Another thread has closed it.
}

// The request only starts the connection. The wait has no time limit, and it tests the state again
// after each wake, since the socket's events are also raised for other changes.
NetError connect_and_wait(Socket& so, sockaddr peer) {
  if (so.Is(SS_ISCONNECTED | SS_ISCONNECTING)) return NET_EISCONN;
  if (const NetError error = tcp_usrreq(so, TcpRequest::CONNECT, &peer)) return error;
  while (still_connecting(so)) so_sleep(so, 0);
  return how_connecting_ended(so);
}

// A connection that is under way already is only waited for.
NetError connect_and_wait_or(Socket& so, sockaddr peer, Semaphores events, int* woken) {
  // In that case `peer` is not looked at: the wait is for the connection first asked for.
  if (!so.Is(SS_ISCONNECTING)) {
    if (so.Is(SS_ISCONNECTED)) return NET_EISCONN;
    if (const NetError error = tcp_usrreq(so, TcpRequest::CONNECT, &peer)) return error;
  }
  std::array<semaphore*, MAX_SEMAPHORES_IN_WAIT> awaited{};
  // Slot 0 is kept for the socket's own event, so the caller's events must leave one free.
  ZMX_ASSERT(events.size() < awaited.size());
  std::ranges::copy(events, awaited.begin() + 1);
  while (still_connecting(so)) {
    // Registered while the lock is still held, so that a change between the test above and the
    // sleep is not missed.
    awaited[0] = so.events.Register();
    int index = 0;
    {
      const StackUnlock asleep;
      index = sema_procure_any(std::span(awaited).first(events.size() + 1), "p:connect");
    }
    // One of the caller's events ended the wait. With two events, the second gives index 2 and
    // `*woken` = 1. The connection attempt goes on, and a later call takes up the wait again.
    if (index != 0) {
      so.events.Cancel();
      if (woken != nullptr) *woken = index - 1;
      return NET_EINPROGRESS;
    }
  }
  return how_connecting_ended(so);
}

void set_option_bit(Socket& so, int option, bool on) {
  const auto bit = static_cast<u32>(option);
  so.so_options = on ? so.so_options | bit : so.so_options & ~bit;
}

NetError set_linger(Socket& so, const void* value, size_t length) {
  Linger linger;
  if (value == nullptr || length != sizeof linger) return NET_EINVAL;
  // The seconds are stored even when lingering is switched off; `soclose` waits on them only while
  // the option bit is set.
  memcpy(&linger, value, sizeof linger);
  so.so_linger = linger.seconds;
  set_option_bit(so, NET_SO_LINGER, linger.on != 0);
  return NET_OK;
}

std::optional<bool> read_switch(const void* value, size_t length) {
  int on = 0;
  // A longer value is accepted and only its first int is read; any number but 0 means on.
  if (value == nullptr || length < sizeof on) return std::nullopt;
  memcpy(&on, value, sizeof on);
  return on != 0;
}

NetError set_option(Socket& so, int level, int option, const void* value, size_t length) {
  const std::optional<bool> on = read_switch(value, length);
  if (level == NET_LEVEL_TCP) return tcp_ctloutput(so, option, on);
  if (level != NET_LEVEL_SOCKET) return NET_ENOPROTOOPT;
  switch (option) {
    case NET_SO_DEBUG:
    case NET_SO_KEEPALIVE:
    case NET_SO_DONTROUTE:
    case NET_SO_REUSEADDR:
    case NET_SO_REUSEPORT:
      // A missing or short value changes nothing. `sonewconn` copies a listener's options into
      // each connection as it is made, so those made earlier keep what they had.
      if (on) set_option_bit(so, option, *on);
      return on ? NET_OK : NET_EINVAL;
    case NET_SO_LINGER:
      return set_linger(so, value, length);
    default:
      return NET_ENOPROTOOPT;
  }
}

}  // namespace

int socket(NetError* err) {
  net_lock_check_free();
  return open_socket().Report("socket", err);
}

int socket_close(int fd, NetError* err) {
  return locked_socket_call("socket_close", fd, err, [&](Socket& so) {
    // Withdrawn before `soclose`, which may linger with the stack lock released and so let another
    // thread try to close the same descriptor.
    if (!descriptor_withdraw(fd, so)) return NET_EINVAL;  // Another thread has just closed it.
    const NetError error = soclose(so);
    // Freed even if `soclose` reports an error, so the caller must not close this number again.
    descriptor_free(fd);
    return error;
  });
}

int shutdown(int fd, NetError* err) {
  return locked_socket_call("shutdown", fd, err,
                            [](Socket& so) { return tcp_usrreq(so, TcpRequest::SHUTDOWN); });
}

int bind(int fd, const sockaddr& local, NetError* err) {
  // The request takes a pointer to an address that it could change, so it gets a copy.
  sockaddr address = local;
  return locked_socket_call("bind", fd, err,
                            [&](Socket& so) { return tcp_usrreq(so, TcpRequest::BIND, &address); });
}

int getsockname(int fd, sockaddr* local, NetError* err) {
  return locked_socket_call("getsockname", fd, err,
                            [&](Socket& so) { return tcp_usrreq(so, TcpRequest::LOCAL_ADDRESS, local); });
}

int listen(int fd, int backlog, NetError* err) {
  return locked_socket_call("listen", fd, err, [&](Socket& so) {
    if (const NetError error = tcp_usrreq(so, TcpRequest::LISTEN)) return error;
    so.accepting = true;
    // `sonewconn` allows 3 * limit / 2 + 1 waiting connections: a backlog of 10 becomes 5 and
    // admits 8, and a backlog of 0 or less still admits 1.
    so.so_qlimit = std::clamp(backlog, 0, MAX_BACKLOG);
    return NET_OK;
  });
}

int accept(int fd, sockaddr* peer, NetError* err) {
  return locked_socket_call("accept", fd, err, [&](Socket& so) -> Outcome {
    // Set only by a successful `listen`. The loop below tests the queue again after each wake,
    // because another thread may have taken the connection.
    if (!so.accepting) return NET_EINVAL;
    while (!so.so_q.NotEmpty() && !will_never_accept(so)) so_sleep(so, 0);
    return accept_queued(so, peer);
  });
}

semaphore* accept_begin(int fd, NetError* err) {
  semaphore* event = nullptr;
  locked_socket_call("accept_begin", fd, err, [&](Socket& so) {
    if (!so.accepting) return NET_EINVAL;
    if (will_never_accept(so)) return NET_ECONNABORTED;
    event = so.events.Register();
    // A connection that came before the event was registered will not raise it, so it is raised
    // here and the caller's wait ends at once. Others that this wakes look at the queue again.
    if (so.so_q.NotEmpty()) so.events.WakeAll();
    return NET_OK;
  });
  return event;
}

int accept_complete(int fd, sockaddr* peer, NetError* err) {
  return locked_socket_call("accept_complete", fd, err, [&](Socket& so) { return accept_queued(so, peer); });
}

void accept_cancel(int fd) {
  const SocketInUse so(fd);
  const StackLock hold;
  // Withdraws the event that `accept_begin` registered; a descriptor that yields no socket is
  // ignored.
  if (so) so->events.Cancel();
}

int connect(int fd, const sockaddr& peer, NetError* err) {
  return locked_socket_call("connect", fd, err, [&](Socket& so) { return connect_and_wait(so, peer); });
}

int connect_or(int fd, const sockaddr& peer, Semaphores events, int* woken, NetError* err) {
  // Set first, so that it stays -1 on each return that none of the caller's events caused, errors
  // included.
  if (woken != nullptr) *woken = -1;
  return locked_socket_call("connect", fd, err,
                            [&](Socket& so) { return connect_and_wait_or(so, peer, events, woken); });
}

int setsockopt(int fd, int level, int option, const void* value, size_t length, NetError* err) {
  return locked_socket_call("setsockopt", fd, err,
                            [&](Socket& so) { return set_option(so, level, option, value, length); });
}

}  // namespace zmx
