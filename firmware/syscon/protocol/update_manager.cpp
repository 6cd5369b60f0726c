/*
 * Buffers changes between the threads that post them and the one update thread that sends them.
 * Updates sit in a queue built from a fixed pool of records; when the pool is empty, a change of
 * state is merged into the owed set instead, while a request waits for a record. GetNextUpdate
 * drains the queue first, then the owed set. The semaphore queued_ is posted for each new item and
 * freed_ for each waiting poster, and the mutex guards everything else.
 */
#include "syscon/protocol/update_manager.h"

#include <utility>

namespace zmx {
namespace {

constexpr bool is_request(TUpdateKind kind) { return kind == UPDATE_ROUTE_TAKE || kind == UPDATE_LOCK_TAKE; }

}  // namespace

void CUpdateManager::InitResources() {
  ZMX_ASSERT(!_Init);
  for (Record& record : records_) FreeUpdates.AddTail(&record);
  _Init = true;
}

void CUpdateManager::Init(bool coalesce) {
  ZMX_ASSERT(_Init);
  const MutexLock hold(mutex_);
  for (Record& record : queue_) Free(&record);
  // Holds because Queue takes a record and queues it under one hold of the mutex, so a record is
  // always in one of the two lists.
  ZMX_ASSERT(FreeUpdates.GetCount() == MAX_ACTIVE_UPDATES_PER_PROTOCOL);
  owed_.Clear();
  coalesce_ = coalesce;
  shutdown_ = false;
}

void CUpdateManager::Shutdown() {
  ZMX_ASSERT(_Init);
  const MutexLock hold(mutex_);
  shutdown_ = true;
  // Each waiter gets its own post, and AllocUpdate then gives it null. The post after it wakes a
  // reader that sleeps on an empty queue.
  for (; waiting_ > 0; --waiting_) CPlatformServices::SemaphorePost(&freed_);
  CPlatformServices::SemaphorePost(&queued_);
}

// Once anything is owed, every change of state is owed after it, so that the queue drains and the peer comes
// to what it is owed.
bool CUpdateManager::Queue(const TUpdate& update, TDelivery delivery) {
  const MutexLock hold(mutex_);
  if (shutdown_) return false;
  const bool full = !FreeUpdates.NotEmpty() || owed_.count() > 0;
  // A change of state that Owed cannot hold, such as one for a destination of SC_MAX_DESTS or
  // more, goes on to wait for a record like a request.
  if (delivery == TDelivery::STATE && full && Owed::Holds(update)) {
    if (owed_.Add(update)) CPlatformServices::SemaphorePost(&queued_);
    return true;
  }
  Record* const record = AllocUpdate();
  if (record == nullptr) return false;
  record->update = update;
  QueueUpdate(record);
  return true;
}

CUpdateManager::Record* CUpdateManager::AllocUpdate() {
  // Tested again after each wait, because another poster may have taken the freed record first.
  // The waiter is counted before the mutex is released, so a Free in between already posts for it.
  while (!shutdown_ && !FreeUpdates.NotEmpty()) {
    ++waiting_;
    const MutexUnlock waiting(mutex_);
    CPlatformServices::SemaphoreWait(&freed_);
  }
  return shutdown_ ? nullptr : FreeUpdates.RemoveHead();
}

void CUpdateManager::QueueUpdate(Record* record) {
  // Relies on the order of TUpdateKind: kinds after UPDATE_LOCK_UPDATE are never merged.
  // Superseding comes before AddTail, or the new record would cancel itself.
  if (coalesce_ && record->update.kind <= UPDATE_LOCK_UPDATE) Supersede(record->update);
  queue_.AddTail(record);
  CPlatformServices::SemaphorePost(&queued_);
}

// From the newest backwards. A take and a lock request of one destination depend on each other's order, so
// nothing is replaced from beyond one of the other kind.
void CUpdateManager::Supersede(const TUpdate& newer) {
  for (Record* next = queue_.GetTail(); next != nullptr;) {
    Record* const record = next;
    // Fetched before Free can move the record into the other list.
    next = queue_.GetPrev(record);
    TUpdate& older = record->update;
    if (older.destination != newer.destination) continue;
    if (older.kind == newer.kind) {
      // Only the levels named again are dropped: older 0x7 against newer 0x3 leaves 0x4 in its old
      // place, while newer 0xF leaves 0 and frees the record. Its post on queued_ remains, so the
      // reader may later wake to nothing.
      older.levels &= static_cast<TLevel>(~newer.levels);
      if (older.levels == 0) Free(record);
    } else if (is_request(older.kind) && is_request(newer.kind)) {
      return;
    }
  }
}

void CUpdateManager::Free(Record* record) {
  queue_.Remove(record);
  FreeUpdates.AddTail(record);
  if (waiting_ == 0) return;
  // Counted down here and not by the waiter, so that two records freed before it runs do not both
  // post for it.
  --waiting_;
  CPlatformServices::SemaphorePost(&freed_);
}

// Empty after a surplus post or a shutdown with nothing left, so the caller must not take an empty
// result as the end.
std::optional<TUpdate> CUpdateManager::GetNextUpdate() {
  CPlatformServices::SemaphoreWait(&queued_);
  const MutexLock hold(mutex_);
  Record* const oldest = queue_.GetHead();
  if (oldest == nullptr) return owed_.Take();
  const TUpdate update = oldest->update;
  Free(oldest);
  return update;
}

bool CUpdateManager::Owed::Holds(const TUpdate& update) {
  switch (update.kind) {
    case UPDATE_ROUTE_UPDATE:
    case UPDATE_LOCK_UPDATE:
      return update.destination < SC_MAX_DESTS;
    case UPDATE_DEVICE_STATUS:
      return update.value >= 0 && update.value < MAX_OWED_DEVICES;
    default:
      return false;
  }
}

// Levels beyond the core's eight are never sent, so they need not be owed. A destination or device is in the
// order while anything is owed for it.
bool CUpdateManager::Owed::Add(const TUpdate& update) {
  if (update.kind == UPDATE_DEVICE_STATUS) {
    Device& device = devices_[static_cast<size_t>(update.value)];
    device.status = update.status;
    // The status is already overwritten here, so a device that changes several times is sent once,
    // with its latest status.
    if (std::exchange(device.owed, true)) return false;
    // Destinations and devices share one order: device 3 is stored as SC_MAX_DESTS + 3, and Take
    // subtracts it again.
    order_.Push(static_cast<u16>(SC_MAX_DESTS + update.value));
  } else {
    Destination& owed = destinations_[update.destination];
    const int before = owed.updates();
    if (update.kind == UPDATE_LOCK_UPDATE) owed.lock = true;
    if (update.kind == UPDATE_ROUTE_UPDATE) owed.levels |= update.levels & SC_ALL_LEVELS;
    if (owed.updates() == before) return false;
    if (before == 0) order_.Push(update.destination);
  }
  ++count_;
  return true;
}

std::optional<TUpdate> CUpdateManager::Owed::Take() {
  if (order_.empty()) return std::nullopt;
  const u16 item = order_[0];
  TUpdate update;
  if (item >= SC_MAX_DESTS) {
    const int number = item - static_cast<int>(SC_MAX_DESTS);
    Device& device = devices_[static_cast<size_t>(number)];
    device.owed = false;
    update = {UPDATE_DEVICE_STATUS, SC_MAX_DESTS, 0, number, device.status};
  } else if (Destination& owed = destinations_[item]; owed.levels != 0) {
    update = {UPDATE_ROUTE_UPDATE, item, std::exchange(owed.levels, 0)};
  } else {
    owed.lock = false;
    update = {UPDATE_LOCK_UPDATE, item};
  }
  // A destination that owes both levels and a lock stays at the front after its levels are taken,
  // and the next Take gives the lock.
  if (item >= SC_MAX_DESTS || destinations_[item].updates() == 0) order_.Discard(1);
  --count_;
  return update;
}

void CUpdateManager::Owed::Clear() {
  order_.Clear();
  destinations_.fill({});
  devices_.fill({});
  count_ = 0;
}

}  // namespace zmx
