// Talvex towards a router-control system: takes, interrogations, locks and salvos, in that peer's numbering.
// An accepted take is answered only by its tally, and one that the core refuses not at all.
#pragma once

#include "syscon/talvex/talvex_link.h"

namespace zmx {

class CTalvexProtocol : public TalvexLink {
 protected:
  explicit CTalvexProtocol(Identity identity = {TProtocolType::TALVEX, "TALVEX", false})
      : TalvexLink(identity) {}
  ~CTalvexProtocol() = default;

  void ExecuteMessage(const TTalvexMessage& message) override;

  bool SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendInterrogate(TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock lock) override;
  bool SendLockUpdate(TSrcDest dest, TDestLock lock) override;
  bool SendLockInterrogate(TSrcDest dest) { return SendLockMessage('I', MapDestOut(dest)); }

 private:
  bool SendCrosspoint(TTalvexKind kind, TSrcDest source, TSrcDest dest, TLevel levels);

  bool ReceiveLock(const TTalvexMessage& message);

  // These return false for what must be answered ".E".
  bool ReceiveCrosspoint(const TTalvexMessage& message);
  bool ReceiveMultiTake(std::string_view list);
  bool ReceiveMultiInterrogate(std::string_view list);
  bool ReceiveMultiLockInterrogate(std::string_view list);

  std::array<TalvexItem, SC_MAX_DESTS> items_;  // The receive thread's.
};

}  // namespace zmx
