#include "router/take/pending_queue.h"

namespace zmx {

bool PendingXptQueue::Push(TLevelIdx level, Crosspoint crosspoint) {
  const MutexLock hold(mutex_);
  Level& waiting = levels_[level];
  waiting.sources[crosspoint.destination] = crosspoint.source;
  if (waiting.queued[crosspoint.destination]) return false;
  waiting.queued[crosspoint.destination] = true;
  return waiting.order.Push(crosspoint.destination);
}

std::optional<Crosspoint> PendingXptQueue::Pop(TLevelIdx level) {
  const MutexLock hold(mutex_);
  if (IsEmpty(level)) return std::nullopt;
  return levels_[level].PopOldest();
}

std::optional<TSrcDest> PendingXptQueue::QueuedSource(TLevelIdx level, TSrcDest destination) {
  const MutexLock hold(mutex_);
  const Level& waiting = levels_[level];
  if (!waiting.queued[destination]) return std::nullopt;
  return waiting.sources[destination];
}

Crosspoint PendingXptQueue::Level::PopOldest() {
  const TSrcDest destination = *order.Pop();
  queued[destination] = false;
  return {destination, sources[destination]};
}

}  // namespace zmx
