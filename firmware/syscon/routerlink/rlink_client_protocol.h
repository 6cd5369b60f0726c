// The panel's side of Router-Link: Talvex whose lines travel in messages to one master, which is whoever was
// last heard. The receive thread runs the dialogue; any thread may send a line.
#pragma once

#include "syscon/routerlink/data_layer.h"
#include "syscon/talvex/talvex_protocol.h"

namespace zmx {

class CRlinkClientProtocol final : public CTalvexProtocol, private IDataLayerOwner {
 public:
  CRlinkClientProtocol() : CTalvexProtocol({TProtocolType::ROUTERLINK_CLIENT, "RL_CLIENT", false}) {}

  void InitResources() override;
  void Init(IDatagramPortIO* port, CProtocolManager* manager);

  bool IsOnline() const { return online_; }
  int blocks_in_use() const { return data_layer_.blocks_in_use(); }

 private:
  void RunProtocol() override;
  bool SendText(std::string_view text) override;
  void Deliver(const TScIpAddress& peer, std::span<const u8> payload) override;
  void PeerLost(const TScIpAddress& peer) override;

  void Execute(const RlinkMessage& message);
  void OnOfflinePoll();
  void OnOnlinePoll();
  bool SendToMaster(const RlinkMessage& message, bool reliable = true);

  CDataLayer data_layer_;
  RlinkReassembly reassembly_;
  bool online_ = false;
  u32 last_online_poll_ = 0;

  PlatformMutexType master_mutex_;  // Only the receive thread writes the address, and reads it without.
  std::optional<TScIpAddress> master_;
};

}  // namespace zmx
