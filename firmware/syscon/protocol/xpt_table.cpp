/*
 * Keeps, for each destination, the source of every level, the lock, and the protocol that set
 * them. The setters check the range, write the row under the mutex, release it and then tell the
 * listener, so Init must have supplied one first. The getters copy out under the same mutex, and
 * no caller gets a reference into the table.
 */
#include "syscon/protocol/xpt_table.h"

#include "syscon/debug_flags.h"
#include "syscon/ports/activity_led.h"

namespace zmx {
namespace {

// The route memory. This board keeps none for the core, which learns its routes from the router.
void XptStoreLoad() {}
// With no source from here, Init starts each level at SC_NONE, where it stays until a SetRoute.
TSrcDest XptStoreGet(TSrcDest /*dest*/, u32 /*level*/) { return SC_NONE; }
bool XptStoreSet(TSrcDest /*dest*/, u32 /*level*/, TSrcDest /*source*/) { return true; }

}  // namespace

void CXptTable::Init(IProtocolManager* listener) {
  const MutexLock hold(mutex_);
  listener_ = listener;
  systemMode = TSystemMode::SC;
  XptStoreLoad();
  for (TSrcDest dest = 0; dest < SC_MAX_DESTS; ++dest) {
    // This also clears lock_known, so in mode "bridge" GetLock gives nothing again until the next
    // SetLock.
    destinations_[dest] = {};
    for (u32 level = 0; level < SC_MAX_LEVELS; ++level)
      destinations_[dest].sources[level] = XptStoreGet(dest, level);
  }
}

bool CXptTable::SetRoute(TSrcDest dest, TSrcDest source, TLevel levels, const CProtocol* owner) {
  if (!is_storable_route(source, dest, levels & SC_ALL_LEVELS)) return false;
  {
    const MutexLock hold(mutex_);
    Destination& row = destinations_[dest];
    for (u32 level = 0; level < SC_MAX_LEVELS; ++level) {
      if (!has_level(levels, level)) continue;
      sc_debug_printf(SC_DEBUG_TAKE, "XPT TAKE: Dest %d Level %d = %d (was %d)\n", dest + 1, level + 1,
                      source + 1, row.sources[level] + 1);
      // A repeated route skips the store but not the owner below: a second protocol that sets the
      // same source becomes its owner.
      if (row.sources[level] != source) XptStoreSet(dest, level, source);
      row.sources[level] = source;
      row.owners[level] = owner;
    }
    PlatformActivityLed(ACTIVITY_ROUTE);
  }
  // The mutex is free by now, since this call may wait on a full queue and would otherwise block
  // everyone who reads the table.
  listener_->NotifyRouteUpdate(dest, levels);
  return true;
}

std::optional<LevelSources> CXptTable::GetSources(TSrcDest dest) {
  if (dest >= SC_MAX_DESTS) return std::nullopt;
  const MutexLock hold(mutex_);
  return destinations_[dest].sources;
}

TSrcDest CXptTable::GetSource(TSrcDest dest, u32 level) {
  const std::optional<LevelSources> sources = GetSources(dest);
  return sources && level < SC_MAX_LEVELS ? (*sources)[level] : SC_NONE;
}

const CProtocol* CXptTable::GetOwner(TSrcDest dest, u32 level) {
  if (dest >= SC_MAX_DESTS || level >= SC_MAX_LEVELS) return nullptr;
  const MutexLock hold(mutex_);
  return destinations_[dest].owners[level];
}

bool CXptTable::SetLock(TSrcDest dest, TDestLock lock, const CProtocol* owner) {
  if (dest >= SC_MAX_DESTS) return false;
  {
    const MutexLock hold(mutex_);
    destinations_[dest].lock = lock;
    destinations_[dest].lock_owner = owner;
    destinations_[dest].lock_known = true;
  }
  listener_->NotifyLockUpdate(dest);
  return true;
}

std::optional<TDestLock> CXptTable::GetLock(TSrcDest dest) {
  if (dest >= SC_MAX_DESTS) return std::nullopt;
  const MutexLock hold(mutex_);
  const Destination& row = destinations_[dest];
  // In other modes the cleared row's lock already counts as an answer.
  if (systemMode == TSystemMode::BRIDGE && !row.lock_known) return std::nullopt;
  return row.lock;
}

const CProtocol* CXptTable::GetLockOwner(TSrcDest dest) {
  if (dest >= SC_MAX_DESTS) return nullptr;
  const MutexLock hold(mutex_);
  return destinations_[dest].lock_owner;
}

}  // namespace zmx
