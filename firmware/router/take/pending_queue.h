// Crosspoints that wait for their next step, oldest first on each level. A destination waits at most once
// on a level, so the queue cannot overflow. Any thread, under its own mutex.
#pragma once

#include "base/ring.h"
#include "kernel/mutex.h"
#include "router/take/xpt_batch.h"

namespace zmx {

class PendingXptQueue {
 public:
  // A destination that already waits keeps its place and gets the new source; the result is then false.
  bool Push(TLevelIdx level, Crosspoint crosspoint);

  std::optional<Crosspoint> Pop(TLevelIdx level);

  // Replaces the batch's contents with the oldest that fit. False when there were none.
  template <size_t CAPACITY>
  bool PopList(TLevelIdx level, XptBatch<CAPACITY>& batch) {
    const MutexLock hold(mutex_);
    Level& waiting = levels_[level];
    batch.Clear();
    while (!batch.full() && !waiting.order.empty()) batch.Add(waiting.PopOldest());
    return !batch.empty();
  }

  // The source with which a destination waits, if it does.
  std::optional<TSrcDest> QueuedSource(TLevelIdx level, TSrcDest destination);

  // Each reads one word, and takes no lock.
  bool IsEmpty(TLevelIdx level) const { return levels_[level].order.empty(); }
  bool IsQueued(TLevelIdx level, TSrcDest destination) const { return levels_[level].queued[destination]; }

 private:
  struct Level {
    Crosspoint PopOldest();

    Ring<TSrcDest, MAX_DESTS> order;
    std::array<TSrcDest, MAX_DESTS> sources{};  // These two by destination.
    std::array<bool, MAX_DESTS> queued{};
  };

  kthread_mutex mutex_;
  std::array<Level, MAX_LEVS> levels_{};
};

}  // namespace zmx
