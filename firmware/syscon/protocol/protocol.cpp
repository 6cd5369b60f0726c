// A protocol's life, and the way from the table to its peer.
#include "syscon/protocol/protocol.h"

#include "syscon/debug_flags.h"
#include "syscon/protocol/protocol_manager.h"

namespace zmx {
namespace {

constexpr u32 STACK_KB = 10;
constexpr u32 DEVICE_SERVER_STACK_KB = 256;

// The union of what `widen(level)` gives for each level of the mask.
template <typename Widen>
TLevel widened(TLevel levels, Widen widen) {
  TLevel result = 0;
  for (u32 level = 0; level < SC_MAX_LEVELS; ++level)
    if (has_level(levels, level)) result |= widen(level);
  return result;
}

}  // namespace

void CProtocol::InitResources() {
  ZMX_ASSERT(!Initd);
  updates_.InitResources();
  const bool reads_files = type() == TProtocolType::TLINK_DUMB || type() == TProtocolType::ROUTERLINK;
  CProtocolThread::InitResources(name(), reads_files ? DEVICE_SERVER_STACK_KB : STACK_KB, STACK_KB);
  Initd = true;
}

void CProtocol::Init(CProtocolManager* manager) {
  ZMX_ASSERT(Initd);
  manager_ = manager;
  updates_.Init(true);
}

void CProtocol::ProcessShutdown() {
  ZMX_ASSERT(Initd);
  updates_.Shutdown();
}

CXptTable& CProtocol::table() const { return manager_->table(); }

void CProtocol::ReportDeviceStatus(int device, bool online) {
  manager_->SetDeviceStatus(device, online, this);
}

bool CProtocol::IsDestLocked(TSrcDest dest) const {
  return IsValidDest(dest) && table().GetLock(dest) == DEST_LOCKED;
}

TSrcDest CProtocol::GetRouteSource(TSrcDest dest, u32 level) const { return table().GetSource(dest, level); }

TLevel CProtocol::ValidOf(TSrcDest dest, TLevel levels) const {
  return levels_where(levels, [&](u32 level) { return IsValidDestLevel(dest, level); });
}

TLevel CProtocol::ControlledOf(TSrcDest dest, TLevel levels) const {
  return levels_where(levels, [&](u32 level) { return IsControllingLevel(dest, level); });
}

// One message for each source that the levels carry, in the order of their lowest levels.
void CProtocol::SendBySource(RouteSender send, TSrcDest dest, TLevel levels) {
  const std::optional<LevelSources> sources = table().GetSources(dest);
  for (u32 first = 0; sources && first < SC_MAX_LEVELS; ++first) {
    if (!has_level(levels, first)) continue;
    const TSrcDest source = (*sources)[first];
    const TLevel group = levels_where(levels, [&](u32 level) { return (*sources)[level] == source; });
    (this->*send)(source, dest, group);
    levels &= static_cast<TLevel>(~group);
  }
}

void CProtocol::PostRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  if (TakeLevelsOf(dest, levels) != 0) updates_.QueueRouteTake(dest, levels, source);
}

// What goes to a router must reach it, and in its order with the lock requests; a tally for any other peer
// may be owed.
void CProtocol::PostRouteUpdate(TSrcDest dest, TLevel levels) {
  const Consequence consequence = ConsequenceOf(dest, levels);
  if (consequence.takes == 0 && consequence.tallies == 0) return;
  const bool controls = ControlledOf(dest, ValidOf(dest, levels)) != 0;
  updates_.QueueRouteUpdate(dest, levels, controls ? TDelivery::REQUEST : TDelivery::STATE);
}

void CProtocol::PostLockTake(TSrcDest dest, TDestLock lock) {
  if (PassesLockTakes(dest)) updates_.QueueLockTake(dest, lock);
}

void CProtocol::PostLockUpdate(TSrcDest dest) {
  if (!LockUpdateWanted(dest)) return;
  updates_.QueueLockUpdate(dest, IsControllingProtocol(dest) ? TDelivery::REQUEST : TDelivery::STATE);
}

void CProtocol::PostSalvoRequest(int salvo) {
  if (IsControllingProtocol(0)) updates_.QueueSalvoRequest(salvo);
}

void CProtocol::RunUpdates() {
  while (_UpdatesRunning) {
    const std::optional<TUpdate> update = updates_.GetNextUpdate();
    if (!update) continue;
    switch (update->kind) {
      case UPDATE_ROUTE_TAKE:
        ProcessRouteTake(update->destination, update->levels, static_cast<TSrcDest>(update->value));
        break;
      case UPDATE_ROUTE_UPDATE:
        ProcessRouteUpdate(update->destination, update->levels);
        break;
      case UPDATE_LOCK_TAKE:
        ProcessLockTake(update->destination, static_cast<TDestLock>(update->value));
        break;
      case UPDATE_LOCK_UPDATE:
        ProcessLockUpdate(update->destination);
        break;
      case UPDATE_SALVO_REQUEST:
        ProcessSalvoRequest(update->value);
        break;
      case UPDATE_DEVICE_STATUS:
        ProcessDeviceStatus(update->value, update->status);
        break;
    }
  }
}

// Only the protocol that controls the levels passes a take on.
TLevel CProtocol::TakeLevelsOf(TSrcDest dest, TLevel levels) const {
  const TLevel triggered =
      widened(levels, [&](u32 level) { return manager_->config().GetExtTrigLevels(level); });
  return ControlledOf(dest, ValidOf(dest, triggered));
}

bool CProtocol::ProcessRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  const TLevel controlled = TakeLevelsOf(dest, levels);
  if (controlled == 0) return true;
  sc_debug_printf(SC_DEBUG_TAKE, "OUTPUT XPT TAKE: Dest %d Levels %x = %d\n", dest + 1, controlled,
                  source + 1);
  SendRouteTake(source, dest, controlled);
  return true;
}

// A router must be told of what another protocol wrote. In bridge mode it needs no echo of its own tally.
CProtocol::Consequence CProtocol::ConsequenceOf(TSrcDest dest, TLevel levels) const {
  const TLevel valid = ValidOf(dest, levels);
  const TLevel controlled = ControlledOf(dest, valid);
  const TLevel takes =
      levels_where(controlled, [&](u32 level) { return table().GetOwner(dest, level) != this; });
  const auto rest = static_cast<TLevel>(valid & ~(IsBridge() ? controlled : takes));
  const TLevel reported =
      widened(rest, [&](u32 level) { return manager_->config().GetExtUpdateLevels(level); });
  return {.takes = takes, .tallies = static_cast<TLevel>(reported & levels)};
}

bool CProtocol::ProcessRouteUpdate(TSrcDest dest, TLevel levels) {
  const Consequence consequence = ConsequenceOf(dest, levels);
  SendBySource(&CProtocol::SendRouteTake, dest, consequence.takes);
  SendBySource(&CProtocol::SendRouteUpdate, dest, consequence.tallies);
  return true;
}

bool CProtocol::ProcessLockTake(TSrcDest dest, TDestLock lock) {
  return PassesLockTakes(dest) && SendLockTake(dest, lock);
}

bool CProtocol::ProcessLockUpdate(TSrcDest dest) {
  const std::optional<TDestLock> lock = table().GetLock(dest);
  if (!IsValidDest(dest) || !lock) return false;
  if (IsControllingProtocol(dest)) {
    const bool is_own = table().GetLockOwner(dest) == this;
    if (IsBridge() && is_own) return true;
    if (!IsBridge() && !is_own) return SendLockTake(dest, *lock);
  }
  return SendLockUpdate(dest, *lock);
}

bool CProtocol::ProcessSalvoRequest(int salvo) { return IsControllingProtocol(0) && SendSalvo(salvo); }

}  // namespace zmx
