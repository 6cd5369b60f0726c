#include "rpc/status_rpc.h"

#include "base/assert.h"
#include "kernel/print.h"
#include "net/netcfg.h"

namespace zmx {
namespace {

void add_id(RpcCallMessage& message, u64 id) {
  message.Add(static_cast<u32>(id >> 32), static_cast<u32>(id));
}

}  // namespace

std::optional<FcStatus> parse_status(std::span<const u8> arguments) {
  BigEndianReader in(arguments);
  FcStatus status{.id = in.U64(), .flags = in.U32()};
  if (!in.Ok()) return std::nullopt;
  if (in.Remaining() >= RPC_WORD) status.controllers_heard = in.U32();
  return status;
}

std::optional<u64> parse_release_request(std::span<const u8> arguments) {
  BigEndianReader in(arguments);
  const u64 id = in.U64();
  if (!in.Ok()) return std::nullopt;
  return id;
}

std::optional<ControllerHeartbeat> parse_heartbeat(std::span<const u8> arguments) {
  BigEndianReader in(arguments);
  const ControllerHeartbeat heartbeat{.id = in.U64(), .value = in.U32()};
  if (!in.Ok()) return std::nullopt;
  return heartbeat;
}

void CStatusServer::Init(IRpcListener* pListener, int interface, u16 port, int priority) {
  ZMX_ASSERT(pListener);
  call_listener_ = pListener;
  printf("CStatusServer::init on %d\n", interface);
  CRtxRpcServer::Init("StatusServer", interface, port, priority);
}

void CStatusServer::Dispatch(const RpcCall& call, RpcPeer caller) {
  if (call_listener_ != nullptr) call_listener_->OnRpcCall(call, caller);
}

void CStatusClient::init() {
  SetPeerAddress(netcfg_get_remote());
  printf("CStatusClient::init on %d \n", RPC_PARTNER_INTERFACE);
  Init(STATUS_RPC_PORT, STATUS_RPC_CLIENT_PORT, RPC_PARTNER_INTERFACE);
}

void CStatusClient::SendStatus(u64 id, u32 flags, u32 controllers_heard) {
  RpcCallMessage message(RPC_PROC_FC_STATUS);
  add_id(message, id);
  message.Add(flags, controllers_heard);
  Call(0, 0, message);
}

void CStatusClient::RequestReleaseControl(u64 id) {
  RpcCallMessage message(RPC_PROC_FC_RELEASE_CONTROL);
  add_id(message, id);
  Call(0, 0, message);
}

}  // namespace zmx
