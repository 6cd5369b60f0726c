#include "syscon/tlink/tmc_router_protocol.h"

namespace zmx {
namespace {

constexpr u32 ANSWER_MS = 40;
constexpr u32 BROADCAST_GAP_MS = 2;

}  // namespace

CTmcRouterProtocol::CTmcRouterProtocol()
    : CTlinkMasterProtocol({TProtocolType::TLINK_TMC_ROUTER, "TMC-PROTOCOL", true},
                           {SC_DEBUG_TLINK_TMC, "TMC Router Prot", ANSWER_MS}) {}

u32 CTmcRouterProtocol::PollGap(int online) const { return online == 1 ? 20 : online > 3 ? 5 : 10; }

void CTmcRouterProtocol::AfterPass(Polled polled) {
  if (polled == Polled::ON_LINE) CheckTimeouts();
}

void CTmcRouterProtocol::HandleAnswer(TTlinkDevice& device, const TTlinkPacket& packet) {
  if (packet.command != TTlinkCommand::DATA) return;
  Trace("- DATA to ON POLL");
  device.naks = 0;
  BigEndianReader in(packet.payload);
  const std::optional<TTlinkRequest> request = TTlinkRequest::Read(in);
  if (!request) return;

  // Obeying leads back to a broadcast, on this thread or the other.
  CPlatformServices::MutexUnlock(&mutex_);
  Obey(*request);
  CPlatformServices::MutexLock(&mutex_);
}

void CTmcRouterProtocol::Obey(const TTlinkRequest& request) {
  if (request.kind() == TTlinkRequest::XPT) {
    Trace("XPT: Src %d Dest %d Level %d", request.source() + 1, request.dest() + 1, request.levels());
    ReceiveRouteTake(request.source(), request.dest(), request.levels());
  } else if (request.kind() == TTlinkRequest::INTERROGATE) {
    Trace("INTEROGATE: Dest %d Level %d", request.dest() + 1, request.levels());
    ReceiveInterrogate(request.dest(), request.levels());
  }
}

void CTmcRouterProtocol::BroadcastRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  const std::optional<TTlinkRequest> update = TTlinkRequest::Crosspoint(source, dest, levels);
  if (!update || update->levels() == 0 || !CPlatformServices::GetInControl()) return;
  const MutexLock hold(mutex_);
  if (online().NotEmpty() &&
      framer_.Send(TlinkWire::BuildRoute(TTlinkCommand::ROUTE_REQUEST, TLINK_BROADCAST_ADDRESS, *update),
                   BROADCAST_GAP_MS))
    Trace("Route Update S%d D%d L%d", source + 1, dest + 1, update->levels());
}

bool CTmcRouterProtocol::SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  BroadcastRouteUpdate(source, dest, levels);
  return true;
}

bool CTmcRouterProtocol::SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  BroadcastRouteUpdate(source, dest, levels);
  return false;
}

}  // namespace zmx
