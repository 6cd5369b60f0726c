#include "rpc/rpc_server.h"

#include "base/assert.h"

namespace zmx {
namespace {

constexpr u32 STACK_SIZE = 0x8000;

}  // namespace

void CRtxRpcServer::Listener::Start(CRtxRpcServer& server, const char* name, int priority) {
  server_ = &server;
  kthread_create(&thread_, name, priority, Run, this, STACK_SIZE);
}

int CRtxRpcServer::Listener::Run(void* listener) {
  Listener& self = *static_cast<Listener*>(listener);
  std::array<u8, RPC_MAX_RECEIVE_WORDS * RPC_WORD> buffer;
  for (;;) {
    RpcPeer caller;
    const std::span<const u8> datagram = self.socket.Receive(buffer, caller);
    self.server_->HandleCall(caller, datagram);
  }
}

void CRtxRpcServer::Init(const char* name, int interface, u16 port, int priority) {
  constexpr char OWNER[] = "CRtxRpcServer";
  if (listener_.socket.Open(OWNER) && listener_.socket.Bind(OWNER, interface, port))
    listener_.Start(*this, name, priority);
}

void CRtxRpcServer::HandleCall(RpcPeer caller, std::span<const u8> datagram) {
  const std::optional<RpcCall> call = parse_rpc_call(datagram);
  if (!call || (hears_only_partner_ && !partner_.Sent(caller, call->procedure))) return;
  switch (call->verdict) {
    case RpcCall::Verdict::GOOD:
      return Dispatch(*call, caller);
    case RpcCall::Verdict::REFUSED:
      return SendStatusReply(*call, call->refusal, caller);
    case RpcCall::Verdict::WRONG_RPC_VERSION:
      RpcReplyMessage reply;
      reply.BuildDeniedReply();
      return SendReply(*call, reply, caller);
  }
}

bool CRtxRpcServer::Send(std::span<const u8> reply, RpcPeer caller) {
  return listener_.socket.SendTo(caller, reply);
}

void CRtxRpcServer::SendReply(const RpcCall& call, RpcReplyMessage& reply, RpcPeer caller) {
  ZMX_ASSERT(reply.Ok());
  Send(reply.Seal(call.xid), caller);
}

void CRtxRpcServer::SendStatusReply(const RpcCall& call, RpcAcceptStatus status, RpcPeer caller) {
  RpcReplyMessage reply;
  reply.BuildErrorReply(status);
  SendReply(call, reply, caller);
}

}  // namespace zmx
