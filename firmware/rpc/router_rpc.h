// The four notifications that keep the controllers' route tables in step. They are broadcast on the network
// between the controllers, once, and are never answered.
#pragma once

#include "rpc/rpc_client.h"
#include "rpc/rpc_server.h"

namespace zmx {

inline constexpr u16 ROUTER_RPC_PORT = 17750;

// What a call may name.
inline constexpr u32 RPC_DESTINATIONS = 1744;
inline constexpr u32 RPC_LEVELS = 3;
inline constexpr u32 RPC_FRAMES_50 = 25;
inline constexpr u32 RPC_FRAMES_60 = 30;
inline constexpr u32 RPC_NO_FRAME = 255;  // In a reference sync: nothing about that reference.

struct RpcCrosspoint {
  u16 destination;
  u16 source;
};

// The handlers run in the thread "RPC_SERVER". They get only whole calls, whose levels, frame counts and
// destinations are in range; senders and sources are as they came.
class CZmxRPCServer : public CRtxRpcServer {
 public:
  void StartRpcServer(u32 controller_address);

  virtual void xptmtake(u32 /*sender*/, u32 /*frame50*/, u32 /*frame60*/, u32 /*level*/,
                        std::span<const RpcCrosspoint> /*crosspoints*/) {}
  virtual void OnRefSync(u32 /*sender*/, u32 /*frame50*/, u32 /*frame60*/) {}
  virtual void OnXptInterrogate(u32 /*sender*/, u32 /*frame50*/, u32 /*frame60*/) {}
  virtual void OnRouteTableSubset(u32 /*sender*/, u32 /*frame50*/, u32 /*frame60*/, u32 /*first_output*/,
                                  u32 /*level*/, std::span<const u16> /*sources*/) {}

 protected:
  ~CZmxRPCServer() = default;

  void Dispatch(const RpcCall& call, RpcPeer caller) override;
  u32 rpc_controller_address() const { return rpc_controller_address_; }

 private:
  void ReceiveTakes(BigEndianReader in);
  void ReceiveRefSync(BigEndianReader in);
  void ReceiveInterrogation(BigEndianReader in);
  void ReceiveSubset(BigEndianReader in);

  u32 rpc_controller_address_ = 0;
};

// Each call returns whether it went out to every enabled peer.
class CZmxRPCClient final : public CRtxRpcClient {
 public:
  static constexpr size_t MAX_TAKES = RPC_MAX_ARGUMENT_WORDS - 5;
  static constexpr size_t MAX_SUBSET = 2 * (RPC_MAX_ARGUMENT_WORDS - 6);

  void Init();

  bool xptmtake(u32 sender, u32 frame50, u32 frame60, u32 level, std::span<const u16> destinations,
                std::span<const u16> sources);
  bool RefSync(u32 sender, u32 frame50, u32 frame60);
  bool XptInterrogate(u32 sender, u32 frame50, u32 frame60);
  bool RouteTableSubset(u32 sender, u32 frame50, u32 frame60, u32 first_output, u32 level,
                        std::span<const u16> sources);  // An even number of them.

 private:
  u32 GetPeerAddress(u32 peer, u32 /*card*/) override { return peers_[peer]; }
  bool CallPeers(RpcCallMessage& message);

  std::array<u32, 2> peers_{};  // 0: disabled.
};

}  // namespace zmx
