// The base of every RPC client. A call is sent once and never repeated. A client has no lock: its owner lets
// one thread at a time wait for a reply.
#pragma once

#include "rpc/rpc_message.h"
#include "rpc/rpc_socket.h"

namespace zmx {

// As a card address or a frame number: all of them.
inline constexpr u32 RPC_ALL_CARDS = 127;

class CRtxRpcClient : Pinned {
 public:
  // Room for a reply, and what came.
  struct Answer : Pinned {
    std::array<u8, RPC_MAX_RECEIVE_WORDS * RPC_WORD> buffer;
    std::span<const u8> results;
    u32 sender = 0;
  };

  static constexpr size_t CallHeaderWords() { return RPC_CALL_HEADER_WORDS; }

  // Without a local port the stack chooses one.
  void Init(u16 peer_port, u16 local_port = 0, int interface = RPC_ANY_INTERFACE);

  // Waits for the reply only when there is room for it. What frame and card mean is the derived client's.
  RpcResult Call(u32 frame, u32 card, RpcCallMessage& message, Answer* answer = nullptr);

 protected:
  ~CRtxRpcClient() = default;

  void Open(const char* owner, u16 peer_port, u16 local_port, int interface);

  virtual bool Send(u32 frame, u32 card, std::span<const u8> datagram);
  virtual std::span<const u8> Receive(std::span<u8> buffer, RpcPeer& sender, u32 timeout_ms);
  virtual u32 GetPeerAddress(u32 frame, u32 card) = 0;

 private:
  u32 TakeXid();
  RpcResult AwaitReply(u32 xid, u32 timeout_ms, Answer& answer);

  RpcSocket socket_;
  u32 next_xid_ = 0;
  u16 peer_port_ = 0;
};

// A client whose calls all go to one address, whatever frame and card they name.
class CRPCTunnelClient : public CRtxRpcClient {
 protected:
  void SetPeerAddress(u32 address) { peer_address_ = address; }
  u32 GetPeerAddress(u32 /*frame*/, u32 /*card*/) final { return peer_address_; }

 private:
  u32 peer_address_ = 0;
};

}  // namespace zmx
