// The base of every RPC server: a socket, the thread that receives on it, and the checks of the call header.
// A server handles one call at a time, in that thread, and runs for good.
#pragma once

#include "kernel/thread.h"
#include "rpc/rpc_message.h"
#include "rpc/rpc_partner.h"
#include "rpc/rpc_socket.h"

namespace zmx {

inline constexpr int RPC_SERVER_PRIORITY = 17;

class CRtxRpcServer : Pinned {
 public:
  void Init(const char* name, int interface, u16 port, int priority);

  // Dispatches the call, or sends the error reply that its header has earned; or drops it, if the server
  // hears only the partner.
  void HandleCall(RpcPeer caller, std::span<const u8> datagram);

 protected:
  // A socket and its thread.
  class Listener : Pinned {
   public:
    void Start(CRtxRpcServer& server, const char* name, int priority);

    RpcSocket socket;

   private:
    static int Run(void* listener);

    CRtxRpcServer* server_ = nullptr;
    kthread thread_;
  };

  ~CRtxRpcServer() = default;

  // Before `Init`. Calls from anyone else are dropped without an answer, not even an error reply.
  void HearOnlyThePartner() {
    partner_.Load();
    hears_only_partner_ = true;
  }

  virtual bool Send(std::span<const u8> reply, RpcPeer caller);
  virtual void Dispatch(const RpcCall& call, RpcPeer caller) = 0;

  void SendReply(const RpcCall& call, RpcReplyMessage& reply, RpcPeer caller);
  void SendStatusReply(const RpcCall& call, RpcAcceptStatus status, RpcPeer caller);  // Without results.

  Listener listener_;

 private:
  RpcPartner partner_;
  bool hears_only_partner_ = false;
};

}  // namespace zmx
