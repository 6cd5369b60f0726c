// The one waiting point of a server thread: a new client, data, an event of its own, or a time limit.
#pragma once

#include "net/owned_socket.h"

namespace zmx {

// In this order, when several have happened.
enum class Woken {
  BY_CLIENT,  // Call `take_client`.
  BY_DATA,    // Or by the end of the stream: `Receive` will not wait.
  BY_EVENT,
  BY_TIME,
  LISTENER_LOST,
};

// Whatever is left out is not waited for.
struct SocketWait {
  const OwnedSocket* listener = nullptr;
  const OwnedSocket* connection = nullptr;
  semaphore* event = nullptr;
  std::optional<u32> limit_ms = std::nullopt;
  PeerEnded peer_ended = PeerEnded::FAILS;  // For `send_all`.
};

Woken wait_for(const SocketWait& wait);

// How `send_all` ended.
enum class Sent {
  ALL,
  FAILED,     // The connection has failed, or its peer has ended its stream and `peer_ended` says FAILS.
  BY_CLIENT,  // Call `take_client`.
  BY_TIME,
};

// Sends the data on `wait.connection`, waiting for room for as long as its peer reads, however slowly. A new
// client of `wait.listener` and the end of `wait.limit_ms` also end the wait; `data` keeps what is left.
Sent send_all(const SocketWait& wait, std::span<const u8>& data);

// Connects `wait.connection`, made but not yet connected, to `peer`, and waits as `send_all` does. A wait
// that a new client ends leaves the connection under way: the next call waits for it again.
Sent connect_all(const SocketWait& wait, const sockaddr& peer);

// Waits in the same way until the peer of `wait.connection` has acknowledged all that it was sent.
Sent await_acknowledged(const SocketWait& wait);

// Not open when no descriptor is free.
OwnedSocket take_client(const OwnedSocket& listener, sockaddr* peer = nullptr);

}  // namespace zmx
