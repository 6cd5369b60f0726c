/*
 * Translates between the core's crosspoints and the router's own numbers, in both directions. A
 * single core route can become several router messages, and a send reports success only if all of
 * them went out. Updates, and tallies when this port interrogates, come back as route updates.
 * Locks are mapped through lock_levels_, which Init clears, so levels set before Init are lost.
 */
#include "syscon/talvex/talvex_router_protocol.h"

#include "kernel/print.h"

namespace zmx {

void CTalvexRouterProtocol::Init(IStreamPortIO* port, CProtocolManager* manager) {
  lock_levels_ = 0;
  TalvexLink::Init(port, manager);
}

// The pipe and the table outlive a reconfiguration, and the router repeats nothing: a tally that was cut in
// two would leave the table wrong.
void CTalvexRouterProtocol::RunProtocol() {
  TalvexLink::RunProtocol();
  FinishLine();
}

void CTalvexRouterProtocol::ExecuteMessage(const TTalvexMessage& message) {
  if (message.kind == TALVEX_UPDATE || (message.kind == TALVEX_TALLY && InterrogatesPeer())) {
    for (const auto& route : RouterToXpts(message.source, message.destination, message.levels))
      ReceiveRouteUpdate(route.source, route.destination, route.levels);
  } else if (message.kind == TALVEX_LOCK) {
    // A lock state is applied to the first destination that the mapping yields, and is dropped
    // when there is none.
    const CrosspointGroups dests = RouterToDests(message.destination, lock_levels_);
    if (message.letter == 'A' && !dests.empty())
      ReceiveLockUpdate(dests.begin()->destination, lock_in(message));
  } else if (message.kind != TALVEX_TALLY) {
    // An unrequested tally is kept from the base class, which would answer it with an error.
    TalvexLink::ExecuteMessage(message);
  }
}

bool CTalvexRouterProtocol::SendCrosspoints(TTalvexKind kind, const CrosspointGroups& groups) {
  bool all_sent = true;
  for (const auto& [input, output, levels] : groups) {
    // A group that is out of range or cannot be sent makes the result false, but the groups after
    // it are still tried.
    if (input < SC_MAX_SOURCES && output < SC_MAX_DESTS &&
        SendMessage({.kind = kind, .source = input, .destination = output, .levels = levels}))
      continue;
    if (kind == TALVEX_TAKE) puts("failed");
    all_sent = false;
  }
  return all_sent;
}

bool CTalvexRouterProtocol::SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoints(TALVEX_TAKE, XptToRouter(source, dest, levels));
}

bool CTalvexRouterProtocol::SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendCrosspoints(TALVEX_UPDATE, XptToRouter(source, dest, levels));
}

bool CTalvexRouterProtocol::SendInterrogate(TSrcDest dest, TLevel levels) {
  bool all_sent = true;
  // The &= does not short-circuit, so every output is asked even after one has failed. With no
  // outputs at all the result is true.
  for (const auto& output : DestToRouter(dest, levels))
    all_sent &=
        SendMessage({.kind = TALVEX_INTERROGATE, .destination = output.destination, .levels = output.levels});
  return all_sent;
}

TSrcDest CTalvexRouterProtocol::OutputToLock(TSrcDest dest) const {
  const CrosspointGroups outputs = DestToRouter(dest, lock_levels_);
  // A lock goes out for the first mapped output only.
  return outputs.empty() ? SC_NONE : outputs.begin()->destination;
}

bool CTalvexRouterProtocol::SendLockTake(TSrcDest dest, TDestLock lock) {
  return SendLockMessage(lock_letter(lock), OutputToLock(dest));
}

bool CTalvexRouterProtocol::SendLockUpdate(TSrcDest dest, TDestLock lock) {
  return SendLockMessage('A', OutputToLock(dest), lock);
}

}  // namespace zmx
