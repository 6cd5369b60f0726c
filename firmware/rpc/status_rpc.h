// The calls by which the two controllers tell each other their state, and system controllers show that they
// are there. None is answered or repeated.
#pragma once

#include "rpc/rpc_client.h"
#include "rpc/rpc_server.h"

namespace zmx {

inline constexpr u16 STATUS_RPC_PORT = 17753;
inline constexpr u16 STATUS_RPC_CLIENT_PORT = 17664;
inline constexpr u16 HEARTBEAT_RPC_PORT = 17665;

inline constexpr u32 FC_FLAG_IN_CONTROL = 1 << 0;

struct FcStatus {
  u64 id = 0;
  u32 flags = 0;
  std::optional<u32> controllers_heard = {};  // Optional on the wire.
};

struct ControllerHeartbeat {
  u64 id = 0;
  u32 value = 0;
};

// Nothing when words are missing.
std::optional<FcStatus> parse_status(std::span<const u8> arguments);
std::optional<u64> parse_release_request(std::span<const u8> arguments);
std::optional<ControllerHeartbeat> parse_heartbeat(std::span<const u8> arguments);

class IRpcListener {
 public:
  // In the receiving server's thread.
  virtual void OnRpcCall(const RpcCall& call, RpcPeer caller) = 0;

 protected:
  ~IRpcListener() = default;
};

// Hands every call to its listener.
class CStatusServer final : public CRtxRpcServer {
 public:
  void Init(IRpcListener* pListener, int interface, u16 port, int priority);

 private:
  void Dispatch(const RpcCall& call, RpcPeer caller) override;

  IRpcListener* call_listener_ = nullptr;
};

// Calls the partner controller.
class CStatusClient final : public CRPCTunnelClient {
 public:
  void init();

  void SendStatus(u64 id, u32 flags, u32 controllers_heard);
  void RequestReleaseControl(u64 id);
};

}  // namespace zmx
