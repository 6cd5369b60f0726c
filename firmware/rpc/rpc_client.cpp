#include "rpc/rpc_client.h"

#include "base/assert.h"
#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "net/address.h"

namespace zmx {
namespace {

// Every card is queried in every round of polls, also those that are not there.
constexpr u32 QUERY_TIMEOUT_MS = 20;
constexpr u32 REPLY_TIMEOUT_MS = 250;

}  // namespace

void CRtxRpcClient::Init(u16 peer_port, u16 local_port, int interface) {
  Open("CRtxRpcClient", peer_port, local_port, interface);
}

void CRtxRpcClient::Open(const char* owner, u16 peer_port, u16 local_port, int interface) {
  if (!socket_.Open(owner)) return;
  const bool fixed_port = local_port != 0 && interface != RPC_ANY_INTERFACE;
  // An endpoint that is not bound at all would send from port 0.
  if (!fixed_port || !socket_.Bind(owner, interface, local_port)) socket_.Bind(owner, RPC_ANY_INTERFACE, 0);
  peer_port_ = peer_port;
  next_xid_ = 1;
}

RpcResult CRtxRpcClient::Call(u32 frame, u32 card, RpcCallMessage& message, Answer* answer) {
  ZMX_ASSERT(message.Ok());
  const u32 xid = TakeXid();
  if (!Send(frame, card, message.Seal(xid))) return RpcResult::SYSTEM_ERROR;
  if (answer == nullptr) return RpcResult::OKAY;
  const bool query = message.procedure() == RPC_PROC_FLNK_QUERY_CARD;
  return AwaitReply(xid, query ? QUERY_TIMEOUT_MS : REPLY_TIMEOUT_MS, *answer);
}

// Calls that wait for no reply may come from several threads.
u32 CRtxRpcClient::TakeXid() {
  const CriticalSection indivisible;
  return next_xid_++;
}

// Whatever else arrives, such as the late reply to an earlier call, is dropped and starts the wait over.
RpcResult CRtxRpcClient::AwaitReply(u32 xid, u32 timeout_ms, Answer& answer) {
  for (;;) {
    RpcPeer sender;
    const std::span<const u8> datagram = Receive(answer.buffer, sender, timeout_ms);
    if (datagram.empty()) return RpcResult::TIMEOUT;
    if (const std::optional<RpcReply> reply = parse_rpc_reply(datagram, xid)) {
      answer.results = reply->results;
      answer.sender = sender.address;
      return reply->result;
    }
  }
}

bool CRtxRpcClient::Send(u32 frame, u32 card, std::span<const u8> datagram) {
  const u32 address = GetPeerAddress(frame, card);
  if (socket_.SendTo({address, peer_port_}, datagram)) return true;
  printf("Warning: Send to %s failed\n", dotted_quad(address).c_str());
  return false;
}

std::span<const u8> CRtxRpcClient::Receive(std::span<u8> buffer, RpcPeer& sender, u32 timeout_ms) {
  return socket_.ReceiveWithin(timeout_ms, buffer, sender);
}

}  // namespace zmx
