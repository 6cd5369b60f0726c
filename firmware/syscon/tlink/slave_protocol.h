// The core as the slave of an outside Tlink master, at the card's board address. It cannot speak unasked: the
// update thread puts the core's requests into a slot of one, and the protocol thread sends that at a poll.
#pragma once

#include "syscon/debug_flags.h"
#include "syscon/protocol/configurable_protocol.h"
#include "syscon/tlink/tlink_framer.h"

namespace zmx {

class CTlinkSlaveProtocol : public CConfigurableProtocol {
 public:
  void Init(IStreamPortIO* port, CProtocolManager* manager);

  bool QueueInterrogate(TSrcDest dest, TLevel levels);

 protected:
  CTlinkSlaveProtocol() : CConfigurableProtocol({TProtocolType::ITLINK_SLAVE, "TL_SLAVE", false}) {}
  ~CTlinkSlaveProtocol() = default;

  // For a packet to this card's address.
  virtual void HandlePacket(const TTlinkPacket& packet);

  static u8 Address() { return static_cast<u8>(CPlatformServices::GetBoardAddress()); }
  void Answer(const TlinkWire& packet) { framer_.Send(packet); }
  void Answer(TTlinkCommand command) { Answer(TlinkWire::BuildShort(command, Address())); }

  void NotePoll();
  void KeepOnline() { last_poll_ = CPlatformServices::GetTicks(); }

  // While it is withheld nothing is queued for the master, and what was queued is dropped.
  void WithholdRequests(bool withhold);

 private:
  void RunProtocol() override;
  void Dispatch(const TTlinkPacket& packet);
  void DecodeRequest(const TTlinkRequest& request);
  void AnswerFirmwareControl(std::span<const u8> payload);

  bool SendRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) override;
  bool SendLockTake(TSrcDest dest, TDestLock lock) override;
  bool SendRouteUpdate(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) override { return false; }
  bool SendInterrogateReply(TSrcDest /*source*/, TSrcDest /*dest*/, TLevel /*levels*/) override {
    return false;
  }
  bool SendLockUpdate(TSrcDest /*dest*/, TDestLock /*lock*/) override { return false; }
  bool SendSalvo(int /*salvo*/) override { return false; }

  bool QueueReply(const std::optional<TTlinkRequest>& request);
  bool SendQueuedReply();
  void DropQueuedReply();
  std::optional<TTlinkRequest> EmptySlot();

  CTlinkFramer framer_;
  u32 last_poll_ = 0;
  bool online_ = false;
  bool withheld_ = false;

  PlatformMutexType mutex_;  // Guards what follows.
  std::optional<TTlinkRequest> slot_;
  u32 drops_ = 0;  // A sender that waited through one gives up.
  bool sender_waiting_ = false;
  PlatformSemaphoreType slot_emptied_;
};

}  // namespace zmx
