/*
 * Keeps a ring of waiting destinations beside a slot for each, both under queue.mutex: a push
 * merges its level bits into the slot, and a pop hands them over.
 */
#include "control/ports/dest_update_queue.h"

#include <utility>

#include "base/assert.h"

namespace zmx {

void dest_update_queue_init(DestUpdateQueue& queue) {
  const MutexLock hold(queue.mutex);
  while (const std::optional<TSrcDest> destination = queue.order.Pop()) queue.slots[*destination] = {};
}

bool dest_update_queue_push_list(DestUpdateQueue& queue, std::span<const TSrcDest> destinations,
                                 u16 level_bits) {
  const MutexLock hold(queue.mutex);
  const size_t waiting_before = queue.order.size();
  for (const TSrcDest destination : destinations) {
    ZMX_ASSERT(destination < MAX_DESTS);
    DestUpdateQueue::Slot& slot = queue.slots[destination];
    slot.level_bits |= level_bits;
    // Pushing 5 with bits 1 and again with bits 2 leaves one entry with bits 3, in its first
    // place.
    if (!std::exchange(slot.waiting, true)) queue.order.Push(destination);
  }
  return queue.order.size() != waiting_before;
}

std::optional<DestUpdate> dest_update_queue_pop(DestUpdateQueue& queue) {
  const MutexLock hold(queue.mutex);
  const std::optional<TSrcDest> destination = queue.order.Pop();
  if (!destination) return std::nullopt;
  // Resetting the whole slot also clears waiting, so a later push queues the destination again.
  return DestUpdate{*destination, std::exchange(queue.slots[*destination], {}).level_bits};
}

}  // namespace zmx
