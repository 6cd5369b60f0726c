// How controllers agree on a new frame configuration: they tell each other the checksums that they hold.
// Every answer is a call of its own. The handlers run in "RPC_CONFIG_SERVER", the rest in the configuration
// manager's thread; one mutex guards the table, and nothing is sent under it.
#pragma once

#include "kernel/mutex.h"
#include "rpc/rpc_client.h"
#include "rpc/rpc_server.h"

namespace zmx {

inline constexpr u16 CONFIG_RPC_PORT = 17764;
inline constexpr u16 CONFIG_RPC_CLIENT_PORT = 17765;

enum class ConfigRpcMode { OWN_ADDRESS, MULTICAST, BROADCAST };

class ConfigRpcClient final : public CRPCTunnelClient {
 public:
  void Init(int interface, u16 local_port, u16 peer_port, ConfigRpcMode mode);
};

// What the exchange needs to know of the router.
struct ConfigRouterIdentity {
  u8 controller_address;
  u8 frame;
};

enum class ConfigVerdict { NO_ANSWER, ACTIVATE, NOT_ALLOWED };

class CZMXConfigServer final : public CRtxRpcServer {
 public:
  // Client C, with its interface and port, is optional.
  void Init(const ConfigRouterIdentity* router, ConfigRpcClient* client_b, ConfigRpcClient* client_c,
            int interface_b, int interface_c, u16 port_b, u16 port_c, ConfigRpcMode mode);

  void ResetPeers();
  void SetConfigInfo(u16 active_checksum, u16 inactive_checksum, bool active_valid, bool inactive_valid);

  void SendConfigInfo();
  void SendConfigInfoRequest();  // Both requests forget what the peers said before.
  void SendConfigInfoAndRequest();

  // Whether this controller's inactive configuration may become the active one.
  ConfigVerdict CanActiveConfig();

 private:
  static constexpr u8 NO_PRIORITY = 255;
  static constexpr u8 ACTIVE_VALID = 1 << 0;
  static constexpr u8 INACTIVE_VALID = 1 << 1;

  struct Entry {
    u16 active_checksum = 0;
    u16 inactive_checksum = 0;
    RpcMacAddress mac = {};
    u8 flags = 0;
    u8 priority = NO_PRIORITY;  // The controller address: the lowest goes first.
    u8 frame = 0;
    bool in_use = false;
  };

  // Not even the error replies go out.
  bool Send(std::span<const u8> /*reply*/, RpcPeer /*caller*/) override { return false; }
  void Dispatch(const RpcCall& call, RpcPeer caller) override;

  void OnConfigInfoRequest(BigEndianReader in);
  void OnConfigInfo(BigEndianReader in);
  void OnConfigInfoRequest2(BigEndianReader in);
  void OnConfigInfo2(BigEndianReader in);

  void Listen(Listener& listener, const char* owner, int interface, u16 port, ConfigRpcMode mode);
  bool HasPassedHere(std::span<const u8> arguments) const;
  void SendToClients(RpcCallMessage& message, const char* what);
  void ForgetPeers();
  Entry OwnEntry();
  Entry* FindOrTakeEntry(const RpcMacAddress& mac);

  kthread_mutex mutex_;
  Entry own_;
  std::array<Entry, 3> peers_;
  ConfigRouterIdentity identity_{};
  RpcMacAddress mac_{};
  ConfigRpcClient* client_b_ = nullptr;
  ConfigRpcClient* client_c_ = nullptr;
  Listener second_listener_;
};

}  // namespace zmx
