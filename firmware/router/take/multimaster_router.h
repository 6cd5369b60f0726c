// Keeps the route store equal on both controllers, either of which may accept a take. The road of a change:
//
//   take queue --frame sync--> decider, here and at the partner --switching point--> hardware queue
//
// from where the reference's thread "WRITEXPT50" or "WRITEXPT60" has the router write it.
//
// Any thread may call. Lock order: the crosspoint lock, this mutex, then a queue's or the route table's.
#pragma once

#include <utility>

#include "kernel/profile.h"
#include "kernel/semaphore.h"
#include "router/take/modified_table.h"
#include "router/take/pending_queue.h"
#include "router/take/route_decider.h"
#include "router/take/route_table.h"
#include "router/take/startup_table.h"
#include "rpc/router_rpc.h"

namespace zmx {

class CZMXRouter;

extern ProfileRecord GetModifiedXpts_record;

class CZmxMultiMasterRouter final : CRouteDecider, public CZmxRPCServer {
 public:
  // Loads the routes from battery SRAM, and starts the writers and the server.
  void Init(u8 controller_address, CZMXRouter* router);

  // Returns once the partner has been asked for its routes. Until then takes are refused and reads fail.
  void WaitStartupSync();
  bool IsSynced() const { return synced_; }

  // From the timing planes of the active configuration.
  void ApplySwitchingReferences();

  // ---- Takes. Only the video level heeds a lock. ----

  bool MM_SetXpt_SINGLE(TSrcDest destination, TSrcDest source, TLevelIdx level);

  // Entries without a level are skipped. False when any was refused.
  bool MM_SetXpt_ARRAY(std::span<const TSrcDest> destinations, std::span<const TSrcDest> sources,
                       std::span<const u16> level_bits);

  bool SetDestLock(TSrcDest destination, bool locked);

  // Has the stored value written again, within a second. False when that is, or a change is, on its way.
  bool RefreshXpt(TSrcDest destination, TLevelIdx level);

  // ---- The route store ----

  bool GetXpt(TSrcDest destination, u16 level_bits, u16* value) const;
  bool GetDestLock(TSrcDest destination, u16* locked) const;
  bool IsRedundantXptInUse() const { return table_.HasOutputOnRedundantPath(); }
  bool IsModified(TSrcDest destination, TLevelIdx level) const {
    return modified_.IsMarked(level, destination);
  }

  u16 route_table_get(TSrcDest destination, TLevelIdx level) const { return table_.Get(destination, level); }
  bool route_table_set(TSrcDest destination, u16 value, TLevelIdx level, bool quiet = false) {
    return table_.Set(destination, value, level, quiet);
  }
  void route_table_set_list(std::span<const TSrcDest> destinations, std::span<const u16> values,
                            TLevelIdx level) {
    table_.SetList(destinations, values, level);
  }

  // ---- For the writer, under the crosspoint lock ----

  // The changes that are due. False when there are no more.
  template <size_t CAPACITY>
  bool GetModifiedXpts(TSwitchReference reference, TLevelIdx level, XptBatch<CAPACITY>& batch) {
    ZMX_PROFILE_SHARED(GetModifiedXpts);
    return lanes_[reference].hardware.PopList(level, batch);
  }
  // Each monitor's change is taken with whether it is a refresh: one that falls due while the writer sets up
  // what it took is a change of its own, and makes no refresh of a take that the writer holds.
  template <size_t CAPACITY>
  bool GetModifiedMonitors(TSwitchReference reference, XptBatch<CAPACITY>& batch) {
    const MutexLock hold(mutex_);
    if (!lanes_[reference].monitors.PopList(LEVEL_VIDEO, batch)) return false;
    for (const TSrcDest destination : batch.destinations())
      taken_due_in_[destination] = std::exchange(refresh_due_in_[destination], NO_ROUND);
    return true;
  }

  // These are in the route table. They stay marked as modified while a later change is on its way.
  void ClearModified(std::span<const TSrcDest> destinations, TLevelIdx level);

  // Another monitor's set-up has ended this one's route.
  void StopMonitor(TSrcDest destination);
  // The writer is about to set up a monitor's route. A refresh carries what was stored when it was filed:
  // when a take has stopped the monitor since, it would start the monitor again, and stop the one whose take
  // stopped it. False for such a refresh, which is not to be set up.
  bool StartMonitorSetUp(TSrcDest destination, TSrcDest source);

  // ---- For the FPGA's interrupt thread ----

  void OnFrameSync(TSwitchReference reference, u32 frame_count);
  void OnSwitchPoint(TSwitchReference reference, u32 frame_count);

  // Tells the other controllers this reference's count.
  void SendRefSync(TSwitchReference reference, u32 frame_count);

  // ---- From the partner ----

  void xptmtake(u32 sender, u32 frame50, u32 frame60, u32 lev,
                std::span<const RpcCrosspoint> crosspoints) override;
  void OnRefSync(u32 sender, u32 frame50, u32 frame60) override;
  void OnXptInterrogate(u32 sender, u32 frame50, u32 frame60) override;
  void OnRouteTableSubset(u32 sender, u32 frame50, u32 frame60, u32 first_output, u32 level,
                          std::span<const u16> sources) override;

  void PrintStats() const;

 private:
  // A request's priority is the address of its controller, the lower winning. These make it weaker.
  static constexpr u32 REFRESH_HANDICAP = 64;
  static constexpr u32 NO_ROUND = 0;
  static constexpr u32 STARTUP_HANDICAP = 128;

  using CallBatch = XptBatch<288>;

  // What each reference has for itself.
  struct Lane {
    PendingXptQueue takes;
    PendingXptQueue refreshes;
    PendingXptQueue hardware;
    PendingXptQueue monitors;
    u32 refresh_round = NO_ROUND + 1;  // Counts the switching points at which refreshes are filed.
    bool wake = false;
    semaphore writer_wakeup;
    kthread writer;
  };

  struct StartupSync {
    TStartupRouteTable table;
    TSwitchReference reference = REFERENCE_50HZ;
    u32 attempts = 0;
    u32 frames_to_wait = 0;
  };

  template <TSwitchReference REFERENCE>
  static int WriterThread(void* multimaster);

  u32 OwnPriority() const { return synced_ ? address_ : address_ + STARTUP_HANDICAP; }
  bool IsOwnSender(u32 sender) const;
  // For a value that another controller sends: a take or its route table.
  bool CanBeSwitched(u32 destination, u16 value, TLevelIdx level) const;
  Lane& LaneOf(TSrcDest destination) { return lanes_[GetSwitchingReference(destination)]; }

  bool Read(TSrcDest destination, TLevelIdx level, u16* value) const;

  // All of these under the mutex.
  bool Take(Crosspoint crosspoint, TLevelIdx level);
  bool IsLocked(TSrcDest destination) const;
  bool HasChangeOnItsWay(TSrcDest destination, TLevelIdx level) const;
  void SendTakes(TSwitchReference reference, u32 frame_count);
  void SendRefreshes(TSwitchReference reference, u32 frame_count);
  void FileAndAnnounce(const CallBatch& batch, TLevelIdx level, u32 priority, FrameCounts counts);
  void SendXptUpdate(TSrcDest output, TSrcDest source, TLevelIdx level, u32 priority) override;
  void HoldReleasedMonitor(Crosspoint crosspoint, u32 priority);
  void QueueReleasedMonitors();
  void QueueMonitor(Crosspoint crosspoint, bool is_refresh);
  void InitStartupSync();
  void StartupSyncStep(TSwitchReference reference);
  void ApplyStartupTable();

  CZMXRouter* router_ = nullptr;
  u32 address_ = 0;
  bool started_ = false;
  bool synced_ = false;

  kthread_mutex mutex_;
  RouteTable table_;
  TModifiedXptTable modified_;
  std::array<Lane, SWITCHING_REFS> lanes_;
  // By monitor destination, in its lane's refresh rounds: when the refresh that waits for the writer fell
  // due, when the one that the writer has taken did, and when it was last stopped.
  std::array<u32, MAX_DESTS> refresh_due_in_{};
  std::array<u32, MAX_DESTS> taken_due_in_{};
  std::array<u32, MAX_DESTS> stopped_in_{};
  // What the writer sets up: a refresh stops others as the take that it repeats did, and overtakes nothing.
  bool setting_up_refresh_ = false;
  // The monitors that a switching point releases, strongest priority first, each controller's in the order
  // in which it filed them. A monitor that starts stops others, so both controllers must set them up in one
  // order, which the order of filing is not: each has its own takes before the partner's reach it.
  struct ReleasedMonitor {
    Crosspoint crosspoint;
    u32 priority;
  };
  std::array<ReleasedMonitor, 2 * MAX_ZMX_MONITORS> released_monitors_{};
  size_t released_count_ = 0;
  bool releasing_ = false;
  // While a partner's change is received, the counts under which it was filed: one that goes to the writer
  // then came after the switching point that was to release it.
  const FrameCounts* receiving_ = nullptr;
  StartupSync startup_;
  CZmxRPCClient partner_;

  u32 xpts_sent_ = 0;
  u32 xpts_received_ = 0;
  u32 sync_packets_ = 0;
};

}  // namespace zmx
