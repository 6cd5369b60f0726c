// A change on its road from the take to the writer.
#include "router/take/multimaster_router.h"

#include <algorithm>
#include <utility>

#include "kernel/print.h"
#include "kernel/profile.h"
#include "kernel/trace.h"
#include "router/cards/zmx_router.h"
#include "router/take/references.h"
#include "router/take/take_notes.h"

namespace zmx {
namespace {

constexpr int WRITER_PRIORITY = 17;
constexpr u32 WRITER_STACK_SIZE = 0x8000;

}  // namespace

ZMX_PROFILE_RECORD(GetModifiedXpts);

void CZmxMultiMasterRouter::Init(u8 controller_address, CZMXRouter* router) {
  const MutexLock hold(mutex_);
  router_ = router;
  address_ = controller_address;
  table_.LoadRouteMemory();
  CRouteDecider::Init();
  partner_.Init();
  InitStartupSync();
  kthread_create(&lanes_[REFERENCE_50HZ].writer, "WRITEXPT50", WRITER_PRIORITY, WriterThread<REFERENCE_50HZ>,
                 this, WRITER_STACK_SIZE);
  kthread_create(&lanes_[REFERENCE_60HZ].writer, "WRITEXPT60", WRITER_PRIORITY, WriterThread<REFERENCE_60HZ>,
                 this, WRITER_STACK_SIZE);
  StartRpcServer(controller_address);
}

template <TSwitchReference REFERENCE>
int CZmxMultiMasterRouter::WriterThread(void* multimaster) {
  auto& self = *static_cast<CZmxMultiMasterRouter*>(multimaster);
  for (;;) {
    procure(&self.lanes_[REFERENCE].writer_wakeup);
    self.router_->SendXptUpdatesFlink(REFERENCE);
  }
}

void CZmxMultiMasterRouter::ApplySwitchingReferences() {
  const MutexLock hold(mutex_);
  const CZMXFrameConfig& config = router_->GetActiveConfig();
  startup_.reference = TSwitchReference{config.GetDefaultTimingPlaneRef()};
  for (TSrcDest destination = 0; destination < MAX_DESTS; ++destination) {
    const bool has_own_plane = destination < MAX_ZMX_TOTAL_OUTPUTS;
    const u8 plane = has_own_plane ? config.outputTimingPlane[destination] : config.defTimingPlane;
    SetSwitchingReference(destination, TSwitchReference{config.GetTimingPlaneRef(plane)});
  }
}

bool CZmxMultiMasterRouter::MM_SetXpt_SINGLE(TSrcDest destination, TSrcDest source, TLevelIdx level) {
  ZMX_PROFILE(MM_SetXpt_SINGLE);
  const MutexLock hold(mutex_);
  ZMX_PROFILE(MM_SetXpt_SINGLE_S);
  return Take({destination, source}, level);
}

bool CZmxMultiMasterRouter::MM_SetXpt_ARRAY(std::span<const TSrcDest> destinations,
                                            std::span<const TSrcDest> sources,
                                            std::span<const u16> level_bits) {
  ZMX_PROFILE(MM_SetXpt_ARRAY);
  const MutexLock hold(mutex_);
  bool all_taken = synced_;
  for (size_t i = 0; i < destinations.size(); ++i) {
    const std::optional<TLevelIdx> level = level_of(level_bits[i]);
    if (destinations[i] >= MAX_DESTS || (level && !Take({destinations[i], sources[i]}, *level)))
      all_taken = false;
  }
  return all_taken;
}

bool CZmxMultiMasterRouter::SetDestLock(TSrcDest destination, bool locked) {
  const MutexLock hold(mutex_);
  return Take({destination, locked}, LEVEL_LOCK);
}

bool CZmxMultiMasterRouter::Take(Crosspoint crosspoint, TLevelIdx level) {
  const auto [destination, source] = crosspoint;
  if (destination >= MAX_DESTS || !synced_) return false;
  if (level == LEVEL_VIDEO && IsLocked(destination)) {
    trace_printf(TRACE_TAKE, "Take blocked, D%d locked (S%d)\n", destination + 1, source + 1);
    return false;
  }
  ZMX_PROFILE(MM_SetXpt_SINGLE_2);
  LaneOf(destination).takes.Push(level, crosspoint);
  ZMX_PROFILE(MM_SetXpt_SINGLE_3);
  modified_.Mark(level, destination, source);
  if (level != LEVEL_LOCK) ++xpts_sent_;
  return true;
}

// A lock counts from the moment that it is accepted, and so does an unlock.
bool CZmxMultiMasterRouter::IsLocked(TSrcDest destination) const {
  ZMX_PROFILE(MM_SetXpt_SINGLE_1);
  const std::optional<u16> pending = modified_.PendingValue(LEVEL_LOCK, destination);
  return (pending ? *pending : table_.Get(destination, LEVEL_LOCK)) != 0;
}

bool CZmxMultiMasterRouter::RefreshXpt(TSrcDest destination, TLevelIdx level) {
  if (destination >= MAX_DESTS) return false;
  const MutexLock hold(mutex_);
  if (!synced_ || IsModified(destination, level)) return false;
  for (const Lane& lane : lanes_) {
    if (lane.refreshes.IsQueued(level, destination)) return false;
  }
  return LaneOf(destination).refreshes.Push(level, {destination, 0});
}

bool CZmxMultiMasterRouter::GetXpt(TSrcDest destination, u16 level_bits, u16* value) const {
  const std::optional<TLevelIdx> level = level_of(level_bits);
  return level && Read(destination, *level, value);
}

bool CZmxMultiMasterRouter::GetDestLock(TSrcDest destination, u16* locked) const {
  return Read(destination, LEVEL_LOCK, locked);
}

bool CZmxMultiMasterRouter::Read(TSrcDest destination, TLevelIdx level, u16* value) const {
  if (!synced_ || destination >= MAX_DESTS || value == nullptr) return false;
  *value = table_.Get(destination, level);
  return true;
}

void CZmxMultiMasterRouter::OnFrameSync(TSwitchReference reference, u32 frame_count) {
  if (!started_) return;
  const MutexLock hold(mutex_);
  CRouteDecider::OnFrameSync(reference, frame_count);
  if (synced_) {
    SendTakes(reference, frame_count);
  } else {
    StartupSyncStep(reference);
  }
}

void CZmxMultiMasterRouter::SendTakes(TSwitchReference reference, u32 frame_count) {
  FrameCounts counts{};
  counts[reference] = frame_count;
  PendingXptQueue& takes = lanes_[reference].takes;
  bool filed = false;
  for (const TLevelIdx level : ALL_LEVELS) {
    while (!takes.IsEmpty(level)) {
      CallBatch batch;
      takes.PopList(level, batch);
      FileAndAnnounce(batch, level, OwnPriority(), counts);
      filed = true;
    }
  }
  if (filed) note_frame_step("files", reference, frame_count);
}

// Once a second. A refresh carries the stored value, so it must give way to any real change.
void CZmxMultiMasterRouter::SendRefreshes(TSwitchReference reference, u32 frame_count) {
  if (frame_count != 0) return;
  ++lanes_[reference].refresh_round;
  PendingXptQueue& refreshes = lanes_[reference].refreshes;
  for (const TLevelIdx level : ALL_LEVELS) {
    while (!refreshes.IsEmpty(level)) {
      CallBatch batch;
      while (!batch.full() && !refreshes.IsEmpty(level)) {
        const TSrcDest destination = refreshes.Pop(level)->destination;
        if (!IsModified(destination, level)) batch.Add({destination, table_.Get(destination, level)});
      }
      if (!batch.empty()) FileAndAnnounce(batch, level, OwnPriority() + REFRESH_HANDICAP, {});
    }
  }
}

void CZmxMultiMasterRouter::FileAndAnnounce(const CallBatch& batch, TLevelIdx level, u32 priority,
                                            FrameCounts counts) {
  for (size_t i = 0; i < batch.size(); ++i) SetXptRequest(batch[i], level, priority);
  if (!partner_.xptmtake(priority, counts[REFERENCE_50HZ], counts[REFERENCE_60HZ], level,
                         batch.destinations(), batch.sources()))
    puts("ERROR: Failed to send XPT(M)TAKE notification!");
}

void CZmxMultiMasterRouter::xptmtake(u32 sender, u32 frame50, u32 frame60, u32 lev,
                                     std::span<const RpcCrosspoint> crosspoints) {
  ZMX_ASSERT(lev < MAX_LEVS);
  const TLevelIdx level = ALL_LEVELS[lev];
  const MutexLock hold(mutex_);
  if (!started_ || IsOwnSender(sender)) return;

  for (const auto [destination, value] : crosspoints) {
    if (!CanBeSwitched(destination, value, level)) continue;
    if (!synced_) startup_.table.Fix(destination, level);
    const FrameCounts counts{frame50, frame60};
    receiving_ = &counts;
    const bool taken = ReceiveSetXpt({destination, value}, level, sender, counts);
    receiving_ = nullptr;
    if (taken) modified_.Mark(level, destination, value);
    ++xpts_received_;
  }
}

// A partner's take is refused as a local one would be: else every port would be told of a route that no
// crosspoint can carry. A monitor card's routes name other things than inputs.
bool CZmxMultiMasterRouter::CanBeSwitched(u32 destination, u16 value, TLevelIdx level) const {
  if (destination >= MAX_DESTS || !is_valid_value(level, value)) return false;
  const auto output = static_cast<TSrcDest>(destination);
  if (level != LEVEL_VIDEO || value == NO_SOURCE || router_->IsServedByMonitorCard(output)) return true;
  return router_->IsSwitchableSource(output, value);
}

// A controller hears its own broadcasts.
bool CZmxMultiMasterRouter::IsOwnSender(u32 sender) const {
  return sender == OwnPriority() || sender == OwnPriority() + REFRESH_HANDICAP;
}

void CZmxMultiMasterRouter::OnSwitchPoint(TSwitchReference reference, u32 frame_count) {
  if (!started_) return;
  Lane& lane = lanes_[reference];
  bool wake = false;
  {
    const MutexLock hold(mutex_);
    releasing_ = true;
    CRouteDecider::OnSwitchPoint(reference, frame_count);
    releasing_ = false;
    QueueReleasedMonitors();
    wake = std::exchange(lane.wake, false);
    if (wake) note_frame_step("releases", reference, frame_count);
    SendRefreshes(reference, frame_count);
  }
  if (wake) sema_post(&lane.writer_wakeup);
}

void CZmxMultiMasterRouter::SendXptUpdate(TSrcDest output, TSrcDest source, TLevelIdx level, u32 priority) {
  ZMX_ASSERT(output < MAX_DESTS);
  ZMX_ASSERT(level < MAX_LEVS);
  if (receiving_ != nullptr) {
    const TSwitchReference reference = GetSwitchingReference(output);
    note_late_take(output, source, level, reference, (*receiving_)[reference]);
  }
  if (level != LEVEL_VIDEO || !router_->IsServedByMonitorCard(output)) {
    Lane& lane = LaneOf(output);
    lane.hardware.Push(level, {output, source});
    lane.wake = true;
  } else if (releasing_) {
    HoldReleasedMonitor({output, source}, priority);
  } else {
    // Own and partner's alike: the addresses lie below the handicap.
    QueueMonitor({output, source}, (priority & REFRESH_HANDICAP) != 0);
  }
}

// The writer sets up from the last to the first, so the strongest stands where two monitors would show one
// card, as it does where two requests name one destination. A destination due twice keeps its latest change.
void CZmxMultiMasterRouter::HoldReleasedMonitor(Crosspoint crosspoint, u32 priority) {
  const auto held = std::span(released_monitors_).first(released_count_);
  const auto same = std::ranges::find(held, crosspoint.destination, [](const ReleasedMonitor& monitor) {
    return monitor.crosspoint.destination;
  });
  if (same != held.end()) {
    std::shift_left(same, held.end(), 1);
    --released_count_;
  }
  ZMX_ASSERT(released_count_ < released_monitors_.size());
  const auto room = std::span(released_monitors_).first(released_count_ + 1);
  const auto place = std::ranges::find_if(room.first(released_count_), [&](const ReleasedMonitor& monitor) {
    return monitor.priority > priority;
  });
  std::shift_right(place, room.end(), 1);
  *place = {crosspoint, priority};
  ++released_count_;
}

void CZmxMultiMasterRouter::QueueReleasedMonitors() {
  for (const ReleasedMonitor& monitor : std::span(released_monitors_).first(released_count_))
    QueueMonitor(monitor.crosspoint, (monitor.priority & REFRESH_HANDICAP) != 0);
  released_count_ = 0;
}

void CZmxMultiMasterRouter::QueueMonitor(Crosspoint crosspoint, bool is_refresh) {
  const auto [output, source] = crosspoint;
  Lane& lane = LaneOf(output);
  // A refresh that repeats a take of the monitor that still waits for the writer adds nothing, and must not
  // make that take a refresh: a writer that is late may first set up a later take of another monitor, which
  // stops the route that this take replaces, and a refresh gives way to such a stop.
  const bool repeats_take = is_refresh && refresh_due_in_[output] == NO_ROUND &&
                            lane.monitors.QueuedSource(LEVEL_VIDEO, output) == source;
  if (repeats_take) return;
  refresh_due_in_[output] = is_refresh ? lane.refresh_round : NO_ROUND;
  lane.monitors.Push(LEVEL_VIDEO, crosspoint);
  lane.wake = true;
}

void CZmxMultiMasterRouter::ClearModified(std::span<const TSrcDest> destinations, TLevelIdx level) {
  const MutexLock hold(mutex_);
  for (const TSrcDest destination : destinations) {
    if (!HasChangeOnItsWay(destination, level)) modified_.Clear(level, destination);
  }
}

// The partner works this out for itself, and may come to another result: a take can reach it after its
// switching point, its writer can be late, or it can be starting and not know the routes yet. The refresh
// brings the two tables together.
void CZmxMultiMasterRouter::StopMonitor(TSrcDest destination) {
  const bool was_routed = table_.Get(destination, LEVEL_VIDEO) != NO_SOURCE;
  route_table_set(destination, NO_SOURCE, LEVEL_VIDEO);
  {
    const MutexLock hold(mutex_);
    if (!setting_up_refresh_) stopped_in_[destination] = LaneOf(destination).refresh_round;
  }
  if (was_routed) RefreshXpt(destination, LEVEL_VIDEO);
}

// Refreshes are filed at the start of a switching point, before the writer sets up what is due there, and
// fall due at the next one: a stop in either round came after the refresh had read the table. A refresh of
// no source is a stop itself, and starts nothing: this controller may have started the monitor again since
// its own stop, from a table that did not yet know of the partner's.
bool CZmxMultiMasterRouter::StartMonitorSetUp(TSrcDest destination, TSrcDest source) {
  if (destination >= MAX_DESTS) return false;
  const MutexLock hold(mutex_);
  const u32 due_in = taken_due_in_[destination];
  setting_up_refresh_ = due_in != NO_ROUND;
  if (source == NO_SOURCE) return true;
  return !setting_up_refresh_ || stopped_in_[destination] < due_in;
}

bool CZmxMultiMasterRouter::HasChangeOnItsWay(TSrcDest destination, TLevelIdx level) const {
  return HasRequest(destination, level) || std::ranges::any_of(lanes_, [&](const Lane& lane) {
           return lane.takes.IsQueued(level, destination) || lane.hardware.IsQueued(level, destination) ||
                  lane.monitors.IsQueued(level, destination);
         });
}

void CZmxMultiMasterRouter::SendRefSync(TSwitchReference reference, u32 frame_count) {
  FrameCounts counts{NO_FRAME_COUNT, NO_FRAME_COUNT};
  counts[reference] = frame_count;
  const MutexLock hold(mutex_);
  partner_.RefSync(OwnPriority(), counts[REFERENCE_50HZ], counts[REFERENCE_60HZ]);
}

void CZmxMultiMasterRouter::OnRefSync(u32 /*sender*/, u32 frame50, u32 frame60) {
  check_reference_mismatch(frame50, frame60);
}

void CZmxMultiMasterRouter::PrintStats() const {
  puts("Multi-master stats:");
  printf(" - Xpts sent %u\n", xpts_sent_);
  printf(" - Xpts received %u\n", xpts_received_);
  printf(" - Startup route table sync packets %u\n", sync_packets_);
}

}  // namespace zmx
