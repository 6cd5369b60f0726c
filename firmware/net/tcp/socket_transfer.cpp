// The socket calls that move data. Each attempt holds its direction's mutex and the stack lock; the waits
// between attempts hold neither.
#include <algorithm>
#include <limits>
#include <optional>

#include "kernel/timeout.h"
#include "net/socket.h"
#include "net/tcp/connection.h"
#include "net/tcp/descriptors.h"
#include "net/tcp/pcb.h"
#include "net/tcp/user_requests.h"

namespace zmx {
namespace {

// A sender waits for this much room, so that it is not woken for a few bytes at a time.
constexpr u32 SEND_LOW_WATER = 2048;

// Repeats `std::optional<Outcome> attempt()` until it has an outcome.
template <typename Attempt>
Outcome persevere(sockbuf& direction, Attempt attempt) {
  for (;;) {
    semaphore* change = nullptr;
    {
      const MutexLock alone(direction.mutex);
      const StackLock hold;
      if (const std::optional<Outcome> outcome = attempt()) return *outcome;
      change = direction.waiters.Register();
    }
    procure(change, "p:sbwait");
  }
}

NetError why_not_send(const Socket& so) {
  if (so.Is(SS_CANTSENDMORE)) return NET_EPIPE;
  if (so.so_error != NET_OK) return so.so_error;  // It stays, for `recv`.
  return so.Is(SS_ISCONNECTED) ? NET_OK : NET_ENOTCONN;
}

// Takes what fits off the front of the data.
NetError send_some(Socket& so, std::span<const u8>& data) {
  const u32 count = std::min(static_cast<u32>(data.size()), so.so_snd.room());
  {
    const StackUnlock copying;
    so.so_snd.Stage(data.first(count));
  }
  // The connection may have ended during the copy, and nothing may follow its FIN.
  if (const NetError error = why_not_send(so)) return error;
  so.so_snd.Commit(count);
  data = data.subspan(count);
  return tcp_usrreq(so, TcpRequest::SEND);
}

// Takes what fits of the data, while it fits in large enough pieces. Nothing while it must wait for room.
std::optional<Outcome> send_what_fits(Socket& so, std::span<const u8>& data, int length) {
  if (const NetError error = why_not_send(so)) return error;
  while (!data.empty()) {
    if (so.so_snd.room() < SEND_LOW_WATER) return std::nullopt;
    if (const NetError error = send_some(so, data)) return error;
  }
  return length;
}

// A peer whose window stays open is slow or out of reach, and TCP's own retransmission limit ends it.
bool peer_takes_nothing(const Socket& so) {
  return so.so_pcb == nullptr || so.so_pcb->tp == nullptr || so.so_pcb->tp->snd_wnd < SEND_LOW_WATER;
}

Outcome sosend(Socket& so, std::span<const u8> data) {
  if (data.size() > std::numeric_limits<int>::max()) return NET_EINVAL;
  const int length = static_cast<int>(data.size());
  return persevere(so.so_snd, [&] { return send_what_fits(so, data, length); });
}

// As `sosend`, with a limit on how long the peer may take nothing.
Outcome sosend_within(Socket& so, std::span<const u8> data, u32 stall_ms) {
  if (data.size() > std::numeric_limits<int>::max()) return NET_EINVAL;
  const int length = static_cast<int>(data.size());
  std::optional<Deadline> stall;
  for (;;) {
    semaphore* change = nullptr;
    {
      const MutexLock alone(so.so_snd.mutex);
      const StackLock hold;
      const size_t left = data.size();
      if (const std::optional<Outcome> outcome = send_what_fits(so, data, length)) return *outcome;
      if (data.size() != left || !peer_takes_nothing(so)) {
        stall.reset();
      } else if (stall && stall->Expired()) {
        tcp_usrreq(so, TcpRequest::ABORT);  // What it holds would never be taken, nor would a FIN.
        return NET_ETIMEDOUT;
      }
      if (!stall) stall.emplace(stall_ms);
      change = so.so_snd.waiters.Register();
    }
    if (procure_one({change, stall->event()}, "p:sbwait") != 0) {
      const StackLock hold;
      so.so_snd.waiters.Cancel();
    }
  }
}

int receive_buffered(Socket& so, std::span<u8> buffer) {
  const auto count = static_cast<u32>(std::min<size_t>(buffer.size(), so.so_rcv.size()));
  {
    const StackUnlock copying;
    so.so_rcv.CopyOut(0, buffer.first(count));
  }
  so.so_rcv.Discard(count);
  if (so.so_pcb != nullptr) tcp_usrreq(so, TcpRequest::RECEIVED);
  return static_cast<int>(count);
}

bool more_may_come(const Socket& so) {
  return so.so_error == NET_OK && !so.Is(SS_CANTRCVMORE) && so.Is(SS_ISCONNECTED | SS_ISCONNECTING);
}

Outcome soreceive(Socket& so, std::span<u8> buffer) {
  if (buffer.empty()) return 0;
  return persevere(so.so_rcv, [&]() -> std::optional<Outcome> {
    if (!so.so_rcv.empty()) return receive_buffered(so, buffer);
    if (more_may_come(so)) return std::nullopt;
    if (const NetError error = so.TakeError()) return error;
    return so.Is(SS_CANTRCVMORE) ? Outcome(0) : Outcome(NET_ENOTCONN);
  });
}

}  // namespace

int send(int fd, std::span<const u8> data, NetError* err) {
  return socket_call("send", fd, err, [&](Socket& so) { return sosend(so, data); });
}

int send_within(int fd, std::span<const u8> data, u32 stall_ms, NetError* err) {
  return socket_call("send", fd, err, [&](Socket& so) { return sosend_within(so, data, stall_ms); });
}

int recv(int fd, std::span<u8> buffer, NetError* err) {
  return socket_call("recv", fd, err, [&](Socket& so) { return soreceive(so, buffer); });
}

semaphore* recv_begin(int fd) {
  const SocketInUse so(fd);
  if (!so) return nullptr;
  const MutexLock alone(so->so_rcv.mutex);
  const StackLock hold;
  const bool has_data = !so->so_rcv.empty();
  if (!has_data && !more_may_come(*so)) return nullptr;
  semaphore* event = so->so_rcv.waiters.Register();
  if (has_data) so->so_rcv.waiters.WakeAll();
  return event;
}

// The wake-up has already ended the registration. This only lets the waker finish.
void recv_complete(int /*fd*/) {
  net_lock_check_free();
  const StackLock hold;
}

void recv_cancel(int fd) {
  const SocketInUse so(fd);
  const StackLock hold;
  if (so) so->so_rcv.waiters.Cancel();
}

}  // namespace zmx
