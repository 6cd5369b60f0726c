// The destinations whose change a port has yet to report, oldest first. Each waits at most once, with the
// levels of all its changes, so the queue cannot overflow and a slow port never holds up the router.
// For any thread, under its own mutex.
#pragma once

#include <optional>
#include <span>

#include "base/ring.h"
#include "kernel/mutex.h"
#include "router/take/route_types.h"

namespace zmx {

struct DestUpdate {
  TSrcDest destination;
  u16 level_bits;
};

struct DestUpdateQueue : Pinned {
  struct Slot {
    u16 level_bits = 0;
    bool waiting = false;
  };

  kthread_mutex mutex;
  Ring<TSrcDest, MAX_DESTS> order;
  std::array<Slot, MAX_DESTS> slots{};  // By destination.
};

void dest_update_queue_init(DestUpdateQueue& queue);  // Empties it.

// Both are true when a destination was not waiting yet.
bool dest_update_queue_push_list(DestUpdateQueue& queue, std::span<const TSrcDest> destinations,
                                 u16 level_bits);
inline bool dest_update_queue_push(DestUpdateQueue& queue, TSrcDest destination, u16 level_bits) {
  return dest_update_queue_push_list(queue, {&destination, 1}, level_bits);
}

std::optional<DestUpdate> dest_update_queue_pop(DestUpdateQueue& queue);

inline bool dest_update_queue_not_empty(const DestUpdateQueue& queue) { return !queue.order.empty(); }

}  // namespace zmx
