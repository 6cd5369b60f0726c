// The Tlink slave that its master can set up as a router. From then until the next off-line poll the master
// sends whole blocks of crosspoints and reads them back, and the core asks nothing of it.
#pragma once

#include "syscon/tlink/slave_protocol.h"

namespace zmx {

struct TlinkRouterSetup {
  bool large_numbers = false;
  u32 dest_count = 0;
  u32 source_count = 0;
  std::array<std::optional<u32>, 2> excluded_dests{};
};

// Of any of the three set-up commands. Nothing when it is too short.
std::optional<TlinkRouterSetup> parse_tlink_router_setup(const TTlinkPacket& packet);

class CTlinkSlaveScProtocol final : public CTlinkSlaveProtocol {
 public:
  void Init(IStreamPortIO* port, CProtocolManager* manager);

 private:
  void HandlePacket(const TTlinkPacket& packet) override;
  void Respond(const TTlinkPacket& packet);
  void AnswerGeneralReply() { Answer(TlinkWire::BuildRoute(TTlinkCommand::GENERAL_REPLY, Address())); }
  void AcceptSetup(const TTlinkPacket& packet);
  void ApplyCombo(std::span<const u8> records);
  void TakeComboRecord(TSrcDest source, TSrcDest dest, u8 level);
  void AnswerCrosspoints(std::span<const u8> request);

  std::optional<TlinkRouterSetup> setup_;
};

}  // namespace zmx
