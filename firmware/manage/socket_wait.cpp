#include "manage/socket_wait.h"

#include <array>
#include <utility>

#include "kernel/timeout.h"

namespace zmx {

Woken wait_for(const SocketWait& wait) {
  NetError error;
  semaphore* const client = wait.listener != nullptr ? accept_begin(wait.listener->fd(), &error) : nullptr;
  if (wait.listener != nullptr && client == nullptr) return Woken::LISTENER_LOST;
  semaphore* const data = wait.connection != nullptr ? recv_begin(wait.connection->fd()) : nullptr;

  // A stream that has ended gives nothing to wait on.
  Woken woken = Woken::BY_DATA;
  if (wait.connection == nullptr || data != nullptr) {
    std::optional<Deadline> deadline;
    if (wait.limit_ms) deadline.emplace(*wait.limit_ms);
    woken =
        static_cast<Woken>(procure_one({client, data, wait.event, deadline ? deadline->event() : nullptr}));
  }

  if (client != nullptr && woken != Woken::BY_CLIENT) accept_cancel(wait.listener->fd());
  if (data != nullptr) (woken == Woken::BY_DATA ? recv_complete : recv_cancel)(wait.connection->fd());
  return woken;
}

namespace {

// Runs `int call(Semaphores events, int* woken)`, a socket call that waits, on the events of `wait`.
template <typename Call>
std::pair<Sent, int> wait_in(const SocketWait& wait, Call call) {
  NetError error;
  semaphore* const client = wait.listener != nullptr ? accept_begin(wait.listener->fd(), &error) : nullptr;
  std::optional<Deadline> deadline;
  if (wait.limit_ms) deadline.emplace(*wait.limit_ms);
  const std::array<semaphore*, 2> events = {client, deadline ? deadline->event() : nullptr};
  int woken = -1;
  const int result = call(events, &woken);
  if (client != nullptr && woken != 0) accept_cancel(wait.listener->fd());
  if (woken == 0) return {Sent::BY_CLIENT, result};
  if (woken == 1) return {Sent::BY_TIME, result};
  return {result < 0 ? Sent::FAILED : Sent::ALL, result};
}

}  // namespace

Sent send_all(const SocketWait& wait, std::span<const u8>& data) {
  const auto [sent, taken] = wait_in(wait, [&](Semaphores events, int* woken) {
    NetError error;
    return send_or(wait.connection->fd(), data, events, woken, &error, wait.peer_ended);
  });
  if (sent != Sent::FAILED) data = data.subspan(static_cast<size_t>(taken));
  return sent;
}

Sent connect_all(const SocketWait& wait, const sockaddr& peer) {
  return wait_in(wait,
                 [&](Semaphores events, int* woken) {
                   NetError error;
                   return connect_or(wait.connection->fd(), peer, events, woken, &error);
                 })
      .first;
}

Sent await_acknowledged(const SocketWait& wait) {
  return wait_in(wait,
                 [&](Semaphores events, int* woken) {
                   NetError error;
                   return acknowledged_or(wait.connection->fd(), events, woken, &error);
                 })
      .first;
}

OwnedSocket take_client(const OwnedSocket& listener, sockaddr* peer) {
  constexpr u32 RETRY_MS = 100;
  NetError error;
  OwnedSocket client(accept_complete(listener.fd(), peer, &error));

  // The client stays queued and would wake its server again at once, starving every thread below it.
  if (!client.IsOpen()) sleep_ms(RETRY_MS);
  return client;
}

}  // namespace zmx
