// One of the two F-Link buses. Each reaches both controllers and every card: what a controller sends, the
// cards hear; what a card replies, both controllers hear.
#pragma once

#include <functional>

#include "sim/board/flink_transceiver.h"
#include "sim/engine/engine.h"

namespace sim {

// A packet between its length byte and its checksum.
struct FLinkMessage {
  u8 opcode = 0;
  Bytes payload = {};

  Bytes Encode() const;
};

class FLinkBus final : public FLinkTransceiver::Line, Pinned {
 public:
  // The cards, or one of them. Packets with a wrong checksum never reach it.
  class Listener {
   public:
    // The request has arrived whole. An answer goes to `bus.Reply`.
    virtual void OnRequest(FLinkBus& bus, const FLinkMessage& request) = 0;

   protected:
    ~Listener() = default;
  };

  // Chances for each reply.
  struct Faults {
    double lost = 0;
    double bad_checksum = 0;
    double late = 0;       // By more than a controller waits.
    double shortened = 0;  // Well formed, but without the end of its payload.
    double foreign = 0;    // Well formed, but with another card's address.
  };

  // Sees every good packet that a controller sends, as its last byte leaves.
  using Tap = std::function<void(ByteView packet)>;

  // Gives the bytes that go on the bus in place of a reply.
  using Forger = std::function<Bytes(const FLinkMessage& reply)>;

  explicit FLinkBus(Engine& engine) : engine_(engine) {}

  void Attach(Listener& listener) { listeners_.push_back(&listener); }
  void Attach(FLinkTransceiver& transceiver);

  void Reply(FLinkMessage reply);

  // Puts any bytes on the bus, as a card would.
  void SendToControllers(Bytes bytes, Time delay = {});

  void SetTap(Tap tap) { tap_ = std::move(tap); }
  void SetForger(Forger forger) { forger_ = std::move(forger); }
  void SetFaults(Faults faults) { faults_ = faults; }
  void Cut(bool cut) { cut_ = cut; }  // The cards hear nothing, and so say nothing.

  void Carry(ByteView bytes) override;

 private:
  void Deliver();
  bool Happens(double chance) { return chance > 0 && engine_.random().Chance(chance); }

  Engine& engine_;
  std::vector<Listener*> listeners_;
  std::vector<FLinkTransceiver*> transceivers_;
  Bytes request_;  // As much of it as has arrived.
  Tap tap_;
  Forger forger_;
  Faults faults_;
  bool cut_ = false;
};

}  // namespace sim
