// The master of hosted panels. It gives each panel that answers a model, built from the panel's file, feeds
// the keys into that model and sends back what changes on it. The update thread only asks for a refresh.
#pragma once

#include "syscon/panels/panel_pool.h"
#include "syscon/tlink/panel_update.h"
#include "syscon/tlink/tlink_master.h"

namespace zmx {

class CTlinkHostedProtocol final : public CTlinkMasterProtocol {
 public:
  CTlinkHostedProtocol();

  void Init(IStreamPortIO* port, CProtocolManager* manager, CPanelPool* pool);
  using CTlinkMasterProtocol::AddDevice;

 private:
  using Waiter = bool (CTlinkHostedProtocol::*)(TTlinkDevice& device);

  u32 PollGap(int online) const override { return online > 7 ? 10 : 20; }
  void AfterPass(Polled polled) override;
  void HandleAnswer(TTlinkDevice& device, const TTlinkPacket& packet) override;
  bool HandleGeneralReply(const TTlinkPacket& packet);
  bool WantsRestart(TTlinkDevice& device) override;

  bool BringOnline(TTlinkDevice& device) override;
  bool BuildPanel(CHostedPanel& panel, const TTlinkDevice& device);
  void ReleaseDevice(TTlinkDevice& device) override;

  void BuildPanelUpdate(TTlinkDevice& device, bool full);
  bool Deliver(TTlinkDevice& device, const TlinkWire& packet, u32 gap_ms, const char* trace, Waiter wait);
  bool WaitAck(TTlinkDevice& device);
  bool WaitReply(TTlinkDevice& device);

  bool RequestRefresh();
  bool SendRouteUpdate(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) override {
    return RequestRefresh();
  }
  bool SendLockUpdate(TSrcDest /*dest*/, TDestLock /*lock*/) override { return RequestRefresh(); }
  bool SendInterrogateReply(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) override {
    return false;
  }

  CPanelPool* pool_ = nullptr;
  CPanelConfigParser config_;
  PanelUpdate update_;

  bool refresh_requested_ = false;
  u32 update_credit_ = 0;  // Keeps a flood of tallies from crowding out the polls.
  u32 last_check_ = 0;
  u32 last_refresh_ = 0;
};

}  // namespace zmx
