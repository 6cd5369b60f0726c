#include "syscon/protocol/update_manager.h"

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
  ZMX_ASSERT(FreeUpdates.GetCount() == MAX_ACTIVE_UPDATES_PER_PROTOCOL);
  coalesce_ = coalesce;
  shutdown_ = false;
}

void CUpdateManager::Shutdown() {
  ZMX_ASSERT(_Init);
  const MutexLock hold(mutex_);
  shutdown_ = true;
  for (; waiting_ > 0; --waiting_) CPlatformServices::SemaphorePost(&freed_);
  CPlatformServices::SemaphorePost(&queued_);
}

bool CUpdateManager::Queue(const TUpdate& update) {
  const MutexLock hold(mutex_);
  Record* const record = AllocUpdate();
  if (record == nullptr) return false;
  record->update = update;
  QueueUpdate(record);
  return true;
}

CUpdateManager::Record* CUpdateManager::AllocUpdate() {
  while (!shutdown_ && !FreeUpdates.NotEmpty()) {
    ++waiting_;
    const MutexUnlock waiting(mutex_);
    CPlatformServices::SemaphoreWait(&freed_);
  }
  return shutdown_ ? nullptr : FreeUpdates.RemoveHead();
}

void CUpdateManager::QueueUpdate(Record* record) {
  if (coalesce_ && record->update.kind <= UPDATE_LOCK_UPDATE) Supersede(record->update);
  queue_.AddTail(record);
  CPlatformServices::SemaphorePost(&queued_);
}

// From the newest backwards. A take and a lock request of one destination depend on each other's order, so
// nothing is replaced from beyond one of the other kind.
void CUpdateManager::Supersede(const TUpdate& newer) {
  for (Record* next = queue_.GetTail(); next != nullptr;) {
    Record* const record = next;
    next = queue_.GetPrev(record);
    TUpdate& older = record->update;
    if (older.destination != newer.destination) continue;
    if (older.kind == newer.kind) {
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
  --waiting_;
  CPlatformServices::SemaphorePost(&freed_);
}

std::optional<TUpdate> CUpdateManager::GetNextUpdate() {
  CPlatformServices::SemaphoreWait(&queued_);
  const MutexLock hold(mutex_);
  Record* const oldest = queue_.GetHead();
  if (oldest == nullptr) return std::nullopt;
  const TUpdate update = oldest->update;
  Free(oldest);
  return update;
}

}  // namespace zmx
