#include "rpc/router_rpc.h"

#include "base/assert.h"
#include "net/netcfg.h"

namespace zmx {
namespace {

// The three words that every call begins with.
struct Origin {
  u32 sender;
  u32 frame50;
  u32 frame60;

  static Origin Read(BigEndianReader& in) { return {in.U32(), in.U32(), in.U32()}; }
  bool FramesInRange() const { return frame50 < RPC_FRAMES_50 && frame60 < RPC_FRAMES_60; }
};

constexpr bool is_frame_or_none(u32 frame, u32 frames) { return frame < frames || frame == RPC_NO_FRAME; }

}  // namespace

void CZmxRPCServer::StartRpcServer(u32 controller_address) {
  rpc_controller_address_ = controller_address;
  HearOnlyThePartner();  // Anyone else's take would move routes that nobody asked for, locked or not.
  Init("RPC_SERVER", RPC_PARTNER_INTERFACE, ROUTER_RPC_PORT, RPC_SERVER_PRIORITY);
}

void CZmxRPCServer::Dispatch(const RpcCall& call, RpcPeer caller) {
  const BigEndianReader in(call.arguments);
  switch (call.procedure) {
    case RPC_PROC_XPT_MTAKE:
      return ReceiveTakes(in);
    case RPC_PROC_REF_SYNC:
      return ReceiveRefSync(in);
    case RPC_PROC_XPT_INTERROGATE:
      return ReceiveInterrogation(in);
    case RPC_PROC_ROUTE_TABLE_SUBSET:
      return ReceiveSubset(in);
    default:
      return SendStatusReply(call, RpcAcceptStatus::PROC_UNAVAIL, caller);
  }
}

void CZmxRPCServer::ReceiveTakes(BigEndianReader in) {
  const Origin origin = Origin::Read(in);
  const u32 count = in.U32();
  const u32 level = in.U32();
  std::array<RpcCrosspoint, RPC_MAX_RECEIVE_WORDS> crosspoints;
  if (!in.Ok() || count > in.Remaining() / RPC_WORD || count > crosspoints.size()) return;
  if (level >= RPC_LEVELS || !origin.FramesInRange()) return;

  size_t kept = 0;
  for (u32 i = 0; i < count; ++i) {
    const RpcCrosspoint crosspoint{.destination = in.U16(), .source = in.U16()};
    if (crosspoint.destination < RPC_DESTINATIONS) crosspoints[kept++] = crosspoint;
  }
  xptmtake(origin.sender, origin.frame50, origin.frame60, level, std::span(crosspoints).first(kept));
}

void CZmxRPCServer::ReceiveRefSync(BigEndianReader in) {
  const Origin origin = Origin::Read(in);
  if (in.Ok() && is_frame_or_none(origin.frame50, RPC_FRAMES_50) &&
      is_frame_or_none(origin.frame60, RPC_FRAMES_60))
    OnRefSync(origin.sender, origin.frame50, origin.frame60);
}

void CZmxRPCServer::ReceiveInterrogation(BigEndianReader in) {
  const Origin origin = Origin::Read(in);
  if (in.Ok() && origin.FramesInRange()) OnXptInterrogate(origin.sender, origin.frame50, origin.frame60);
}

void CZmxRPCServer::ReceiveSubset(BigEndianReader in) {
  const Origin origin = Origin::Read(in);
  const u32 first = in.U32();
  const u32 count = in.U32();
  const u32 level = in.U32();
  std::array<u16, 2 * RPC_MAX_RECEIVE_WORDS> room;
  if (!in.Ok() || count % 2 != 0 || count > in.Remaining() / sizeof(u16) || count > room.size()) return;
  if (level >= RPC_LEVELS || !origin.FramesInRange() || first >= RPC_DESTINATIONS) return;

  const std::span<u16> sources = std::span(room).first(std::min(count, RPC_DESTINATIONS - first));
  for (u16& source : sources) source = in.U16();
  OnRouteTableSubset(origin.sender, origin.frame50, origin.frame60, first, level, sources);
}

void CZmxRPCClient::Init() {
  peers_ = {netcfg_get_broadcast(RPC_PARTNER_INTERFACE), 0};
  CRtxRpcClient::Init(ROUTER_RPC_PORT);
}

bool CZmxRPCClient::xptmtake(u32 sender, u32 frame50, u32 frame60, u32 level,
                             std::span<const u16> destinations, std::span<const u16> sources) {
  ZMX_ASSERT(destinations.size() == sources.size() && sources.size() <= MAX_TAKES);
  RpcCallMessage message(RPC_PROC_XPT_MTAKE);
  message.Add(sender, frame50, frame60, static_cast<u32>(sources.size()), level);
  for (size_t i = 0; i < sources.size(); ++i) message.AddPair(destinations[i], sources[i]);
  return CallPeers(message);
}

bool CZmxRPCClient::RefSync(u32 sender, u32 frame50, u32 frame60) {
  RpcCallMessage message(RPC_PROC_REF_SYNC);
  message.Add(sender, frame50, frame60);
  return CallPeers(message);
}

bool CZmxRPCClient::XptInterrogate(u32 sender, u32 frame50, u32 frame60) {
  RpcCallMessage message(RPC_PROC_XPT_INTERROGATE);
  message.Add(sender, frame50, frame60);
  return CallPeers(message);
}

bool CZmxRPCClient::RouteTableSubset(u32 sender, u32 frame50, u32 frame60, u32 first_output, u32 level,
                                     std::span<const u16> sources) {
  ZMX_ASSERT(sources.size() <= MAX_SUBSET);
  RpcCallMessage message(RPC_PROC_ROUTE_TABLE_SUBSET);
  message.Add(sender, frame50, frame60, first_output, static_cast<u32>(sources.size()), level);
  message.AddPacked(sources);
  return CallPeers(message);
}

bool CZmxRPCClient::CallPeers(RpcCallMessage& message) {
  bool all_sent = true;
  for (u32 peer = 0; peer < peers_.size(); ++peer) {
    if (peers_[peer] != 0 && Call(peer, RPC_ALL_CARDS, message) != RpcResult::OKAY) all_sent = false;
  }
  return all_sent;
}

}  // namespace zmx
