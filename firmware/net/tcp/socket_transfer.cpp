// The socket calls that move data. Each attempt holds its direction's mutex and the stack lock; the waits
// between attempts hold neither.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "base/assert.h"
#include "kernel/semaphore.h"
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

Outcome sosend(Socket& so, std::span<const u8> data) {
  if (data.size() > std::numeric_limits<int>::max()) return NET_EINVAL;
  const int length = static_cast<int>(data.size());
  return persevere(so.so_snd, [&] { return send_what_fits(so, data, length); });
}

// Repeats `attempt()` as `persevere` does, until it has an outcome or one of the events is posted: then
// `interrupted()`, taken under the stack lock.
template <typename Attempt, typename Interrupted>
Outcome persevere_or(Socket& so, Semaphores events, int* woken, Attempt attempt, Interrupted interrupted) {
  std::array<semaphore*, MAX_SEMAPHORES_IN_WAIT> awaited{};
  ZMX_ASSERT(events.size() < awaited.size());
  std::ranges::copy(events, awaited.begin() + 1);
  for (;;) {
    {
      const MutexLock alone(so.so_snd.mutex);
      const StackLock hold;
      if (const std::optional<Outcome> outcome = attempt()) return *outcome;
      awaited[0] = so.so_snd.waiters.Register();
    }
    const int index = sema_procure_any(std::span(awaited).first(events.size() + 1), "p:sbwait");
    if (index == 0) continue;
    const StackLock hold;
    so.so_snd.waiters.Cancel();
    if (woken != nullptr) *woken = index - 1;
    return interrupted();
  }
}

// As `sosend`, but a wait for room also ends at one of the events, or, if so asked, once the peer has ended
// its stream: what it is still owed is then left to TCP. The peer is judged by nothing else, and by no
// window.
Outcome sosend_or(Socket& so, std::span<const u8> data, Semaphores events, int* woken, PeerEnded ended) {
  if (data.size() > std::numeric_limits<int>::max()) return NET_EINVAL;
  const int length = static_cast<int>(data.size());
  return persevere_or(
      so, events, woken,
      [&]() -> std::optional<Outcome> {
        if (const std::optional<Outcome> outcome = send_what_fits(so, data, length)) return *outcome;
        if (ended == PeerEnded::FAILS && so.Is(SS_CANTRCVMORE)) return NET_EPIPE;
        return std::nullopt;
      },
      [&] { return Outcome(length - static_cast<int>(data.size())); });
}

// Acknowledgements wake it as they wake a sender. A peer that has ended its own stream may still read.
Outcome soacknowledged_or(Socket& so, Semaphores events, int* woken) {
  const auto unacknowledged = [&] { return Outcome(static_cast<int>(so.so_snd.size())); };
  return persevere_or(
      so, events, woken,
      [&]() -> std::optional<Outcome> {
        if (so.so_snd.empty()) return 0;
        if (const NetError error = why_not_send(so)) return error;
        return std::nullopt;
      },
      unacknowledged);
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

int send_or(int fd, std::span<const u8> data, Semaphores events, int* woken, NetError* err, PeerEnded ended) {
  if (woken != nullptr) *woken = -1;
  return socket_call("send", fd, err, [&](Socket& so) { return sosend_or(so, data, events, woken, ended); });
}

int send_held_back(int fd, NetError* err) {
  return locked_socket_call("send_held_back", fd, err, [](const Socket& so) {
    if (so.so_pcb == nullptr || so.so_pcb->tp == nullptr) return Outcome(0);
    const u32 buffered = so.so_snd.size();
    return Outcome(static_cast<int>(buffered - std::min(buffered, so.so_pcb->tp->snd_wnd)));
  });
}

int send_unacknowledged(int fd, NetError* err) {
  return locked_socket_call("send_unacknowledged", fd, err,
                            [](const Socket& so) { return Outcome(static_cast<int>(so.so_snd.size())); });
}

int acknowledged_or(int fd, Semaphores events, int* woken, NetError* err) {
  if (woken != nullptr) *woken = -1;
  return socket_call("acknowledged_or", fd, err,
                     [&](Socket& so) { return soacknowledged_or(so, events, woken); });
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

bool recv_ended(int fd) {
  const SocketInUse so(fd);
  const StackLock hold;
  return !so || !more_may_come(*so);
}

}  // namespace zmx
