// What follows a switching point, on the reference's thread "WRITEXPT" and under the crosspoint lock. The
// standby does all of it but the sending, and so keeps the same routes, log and tallies. Whether a switching
// point's changes are sent is decided once, as it begins, for each of them must follow the broadcast of its
// counts. A controller that gains control meanwhile sends them at a later switching point, with every route
// that it refreshes on taking control. One that loses control while it writes sends no more: its partner
// loads every card afresh, and each packet would wait for the link behind the standby's listening while
// every port waits behind the lock.
#include "board/card_state.h"
#include "kernel/profile.h"
#include "report/logger.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/flink/packet.h"
#include "router/take/control_hooks.h"
#include "router/take/monitor_route.h"
#include "router/take/redundancy_word.h"
#include "router/take/take_notes.h"

namespace zmx {

class XptWriter {
 public:
  XptWriter(CZMXRouter& router, XptTransport& transport, TSwitchReference reference)
      : router_(router),
        routes_(router.multimaster_),
        transport_(transport),
        reference_(reference),
        sending_(fc_is_in_control()) {}

  void WriteDueChanges();

 private:
  using PacketBatch = XptBatch<FLINK_MAX_XPTS>;
  using LockBatch = XptBatch<512>;

  void WriteVideo();
  void WriteRedundancy();

  void SendRedundancyWord(TSrcDest output, u16 mode) {
    const CZMXFrameConfig& config = router_.GetActiveConfig();
    const u32 group = router_.InputGroup(output, routes_.route_table_get(output, LEVEL_VIDEO));
    const u8 main_card = config.GetRouteXptCard(output, CZMXFrameConfig::ROUTE_MAIN, group);
    const u8 redundant_card = config.GetRouteXptCard(output, CZMXFrameConfig::ROUTE_REDUNDANT, group);
    if (const std::optional<u16> word = redundancy_control_word(mode, main_card, redundant_card))
      transport_.SendRedundancyWord(output, *word);
  }

  void WriteLocks();

  template <size_t CAPACITY>
  void Record(const XptBatch<CAPACITY>& batch, TLevelIdx level) {
    routes_.route_table_set_list(batch.destinations(), batch.sources(), level);
    routes_.ClearModified(batch.destinations(), level);
  }

  void WriteMonitors() {
    for (PacketBatch batch; routes_.GetModifiedMonitors(reference_, batch);) {
      for (size_t i = batch.size(); i-- > 0;) {
        const auto [destination, source] = batch[i];
        if (routes_.StartMonitorSetUp(destination, source)) {
          WriteMonitor(destination, source);
        } else {
          // The partner cannot know of the stop that came after the refresh was filed, and sets the refresh
          // up where it outranks the partner's own: a refresh of what is stored now puts it right.
          routes_.ClearModified({&destination, 1}, LEVEL_VIDEO);
          routes_.RefreshXpt(destination, LEVEL_VIDEO);
        }
      }
    }
  }

  void WriteMonitor(TSrcDest destination, TSrcDest source) {
    const MonitorKind kind = find_monitor(router_.GetActiveConfig(), destination).kind;
    if (source != NO_SOURCE) {
      SetMonitorRoute(destination, source);
      StopPartner(kind == MonitorKind::OUTPUT ? destination + 1 : destination - 1);
    } else if (kind == MonitorKind::INPUT) {
      router_.StopInputMonitor(destination, transport_.card_writes());
    }
    if (Sending()) transport_.SendCardWrites();

    routes_.route_table_set(destination, source, LEVEL_VIDEO);
    routes_.ClearModified({&destination, 1}, LEVEL_VIDEO);
    takeUpdateAllPorts({&destination, 1}, LEVEL_BIT_VIDEO);
  }

  void SetMonitorRoute(TSrcDest destination, TSrcDest source) {
    const std::optional<MonitorRoute> route = MonitorRoute::Plan(router_, destination, source);
    if (!route) return;
    const MonitorRoute::Crosspoints crosspoints = route->SetUp(Sending(), transport_.card_writes());
    if (Sending()) transport_.SendCrosspoints(crosspoints.destinations(), crosspoints.sources());
  }

  // An output monitor and the input monitor after it share a bus.
  void StopPartner(TSrcDest partner) {
    if (partner >= MAX_DESTS || !router_.IsMonitorDest(partner)) return;
    routes_.StopMonitor(partner);
    takeUpdateAllPorts({&partner, 1}, LEVEL_BIT_VIDEO);
    CLogger::Instance().Printf("FC: Stop Monitor D=%d\n", partner);
  }

  bool Sending() {
    sending_ = sending_ && fc_is_in_control();
    return sending_;
  }

  CZMXRouter& router_;
  CZmxMultiMasterRouter& routes_;
  XptTransport& transport_;
  const TSwitchReference reference_;
  bool sending_;
};

void XptWriter::WriteDueChanges() {
  ZMX_PROFILE(SendXptUpdatesFlink_S);
  const bool sending = Sending();
  if (sending) {
    note_writer_run(reference_, transport_.BroadcastSwitchPoint(reference_));
  }
  WriteVideo();
  WriteRedundancy();
  WriteLocks();
  WriteMonitors();
}

void XptWriter::WriteVideo() {
  ZMX_PROFILE(SendXptUpdatesFlink_1);
  for (PacketBatch batch; routes_.GetModifiedXpts(reference_, LEVEL_VIDEO, batch);) {
    if (Sending()) transport_.SendCrosspoints(batch.destinations(), batch.sources());
    router_.redundancy_.BackoffOutputRedundancy(batch.destinations());
    Record(batch, LEVEL_VIDEO);
    takeUpdateAllPorts(batch.destinations(), LEVEL_BIT_VIDEO);
  }
}

void XptWriter::WriteRedundancy() {
  ZMX_PROFILE(SendXptUpdatesFlink_2);
  bool path_changed = false;
  for (PacketBatch batch; routes_.GetModifiedXpts(reference_, LEVEL_REDUNDANCY, batch);) {
    for (size_t i = 0; i < batch.size(); ++i) {
      const auto [output, mode] = batch[i];
      if (Sending()) SendRedundancyWord(output, mode);
      if (!is_shadow_mode(mode)) path_changed = true;
    }
    Record(batch, LEVEL_REDUNDANCY);
    takeUpdateAllPorts(batch.destinations(), LEVEL_BIT_REDUNDANCY);
  }
  if (path_changed) router_.redundancy_alarm_.NotePathChange();
}

void XptWriter::WriteLocks() {
  ZMX_PROFILE(SendXptUpdatesFlink_3);
  for (LockBatch batch; routes_.GetModifiedXpts(reference_, LEVEL_LOCK, batch);) {
    Record(batch, LEVEL_LOCK);
    lockUpdateAllPorts(batch.destinations());
  }
}

void CZMXRouter::SendXptUpdatesFlink(TSwitchReference reference) {
  ZMX_PROFILE(SendXptUpdatesFlink);
  const XptLock hold;
  XptWriter(*this, flink_transport_, reference).WriteDueChanges();
}

void CZMXRouter::SendXptUpdatesRpc(TSwitchReference reference) {
  const XptLock hold;
  RpcXptTransport transport(card_client_, GetFrameCount());
  XptWriter(*this, transport, reference).WriteDueChanges();
}

}  // namespace zmx
