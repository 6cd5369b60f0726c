// The master of TMC routers. They answer a poll with a take or an interrogate, and every change of route is
// broadcast to them. Their numbers are the core's own.
#pragma once

#include "syscon/tlink/tlink_master.h"

namespace zmx {

class CTmcRouterProtocol final : public CTlinkMasterProtocol {
 public:
  CTmcRouterProtocol();

  using CTlinkMasterProtocol::Init;
  bool AddDevice(int id) { return CTlinkMasterProtocol::AddDevice(nullptr, id); }

 private:
  u32 PollGap(int online) const override;
  void HandleAnswer(TTlinkDevice& device, const TTlinkPacket& packet) override;
  void AfterPass(Polled polled) override;
  void Obey(const TTlinkRequest& request);

  void BroadcastRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels);
  bool SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockUpdate(TSrcDest /*dest*/, TDestLock /*lock*/) override { return true; }
};

}  // namespace zmx
