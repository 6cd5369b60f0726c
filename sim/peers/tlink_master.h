// A Tlink master at the far end of a serial line. It deals in bodies: a frame's command, address and data.
// The calls that return an answer run the engine while they wait for it.
#pragma once

#include <deque>
#include <optional>

#include "sim/board/serial_line.h"
#include "sim/peers/tlink_packet.h"

namespace sim {

class TlinkMaster : Pinned {
 public:
  static constexpr u8 BROADCAST = tlink::BROADCAST;
  static constexpr Time PATIENCE = 200ms;

  // From 0.
  struct Crosspoint {
    unsigned destination;
    unsigned source;
    unsigned level = 0;

    bool operator==(const Crosspoint&) const = default;
  };

  TlinkMaster(Engine& engine, SerialLine& line, u8 slave_address = 0);
  ~TlinkMaster();

  // With start byte and checksum: of a fixed length where the body has one, unless a length byte is asked
  // for.
  static Bytes Frame(const Bytes& body, bool with_length = false) { return tlink::packet(body, with_length); }

  void Send(const Bytes& body, bool with_length = false) { line_.Send(Frame(body, with_length)); }

  // The next body that has arrived with a good checksum; empty when none came in time.
  Bytes Read(Time limit = PATIENCE);
  Bytes Ask(const Bytes& body, bool with_length = false);

  // The requests of a frame controller's slave. These are true when it acknowledged, or did not refuse.
  bool Poll();
  bool SetLinkParameters(unsigned size, u8 options, const Bytes& levels);
  bool Take(const std::vector<Crosspoint>& crosspoints);

  // Asks until there are no more, and adds those that came as the answer to a take.
  std::vector<Crosspoint> CollectUpdates();

  unsigned bad_bytes() const { return receiver_.bad_bytes(); }  // Those that were no part of a good frame.

 private:
  void Receive(u8 byte);
  bool NoteUpdate(const Bytes& answer);

  Engine& engine_;
  SerialLine& line_;
  u8 address_;
  tlink::Receiver receiver_;
  std::deque<Bytes> bodies_;
  std::vector<Crosspoint> updates_;
};

}  // namespace sim
