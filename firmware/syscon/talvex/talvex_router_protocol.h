// Talvex towards a router, as its client: the core's requests go out in the router's physical numbers, and
// its tallies come back into the table. The local router is reached this way, through the software pipe.
#pragma once

#include "syscon/talvex/talvex_link.h"

namespace zmx {

class CTalvexRouterProtocol final : public TalvexLink {
 public:
  CTalvexRouterProtocol() : TalvexLink({TProtocolType::TALVEX_ROUTER, "TALVEX_ROUTER", true}) {}

  void Init(IStreamPortIO* port, CProtocolManager* manager);

  // The levels through which locks are mapped. Without any, none is exchanged.
  void SetLockLevels(TLevel levels) { lock_levels_ = levels; }

 private:
  void RunProtocol() override;
  void ExecuteMessage(const TTalvexMessage& message) override;

  bool SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReply(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) override {
    return false;
  }
  bool SendInterrogate(TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock lock) override;
  bool SendLockUpdate(TSrcDest dest, TDestLock lock) override;

  bool SendCrosspoints(TTalvexKind kind, const CrosspointGroups& groups);
  TSrcDest OutputToLock(TSrcDest dest) const;

  TLevel lock_levels_ = 0;
};

}  // namespace zmx
