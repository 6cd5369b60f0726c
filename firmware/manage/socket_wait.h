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
};

Woken wait_for(const SocketWait& wait);

// Not open when no descriptor is free.
OwnedSocket take_client(const OwnedSocket& listener, sockaddr* peer = nullptr);

}  // namespace zmx
