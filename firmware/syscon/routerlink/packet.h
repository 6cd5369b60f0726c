// What Router-Link puts on the wire: a packet of the data layer, and the message that is its payload. Nothing
// here does I/O.
#pragma once

#include <array>
#include <optional>

#include "base/bytes.h"

namespace zmx {

struct RlinkPacket {
  static constexpr size_t HEADER_SIZE = 5;
  static constexpr size_t MAX_SIZE = 1600;

  // Numbers run from 1 to 255 and round again. This one comes only first, after the sender was reset.
  static constexpr u8 RESTART = 0;
  static constexpr u8 LAST_SEQUENCE = 255;

  bool reliable = false;
  u8 sequence = 0;
  u8 acknowledgement = 0;
  std::span<const u8> payload{};
};

std::optional<RlinkPacket> parse_rlink_packet(std::span<const u8> datagram);
void write_rlink_packet(BigEndianWriter& out, const RlinkPacket& packet);

constexpr u8 sequence_after(u8 sequence) {
  return sequence == RlinkPacket::LAST_SEQUENCE ? 1 : static_cast<u8>(sequence + 1);
}

// Whether the packet tells that ours with this number has arrived.
bool acknowledges(const RlinkPacket& packet, u8 sequence);

enum class RlinkType : u8 {
  ONLINE_POLL = 'O',
  OFFLINE_POLL = 'N',
  QUERY = 'P',
  BLOCK = 'B',
  LINE = 'Q',
  ACKNOWLEDGE = 'y',
  REFUSE = 'n',
  QUERY_RESPONSE = 'R',
};

struct RlinkMessage {
  static constexpr size_t HEAD_SIZE = 3;
  static constexpr size_t MAX_DATA = 512;

  size_t size() const { return HEAD_SIZE + data.size(); }

  // The Talvex line in the data, which ends at its carriage return or with the data. One that is too
  // long for a stream port is given as empty, which does not parse.
  std::string_view Line() const;

  RlinkType type{};
  std::span<const u8> data{};
};

// Of a payload that holds a whole message.
std::optional<RlinkMessage> parse_rlink_message(std::span<const u8> payload);
void write_rlink_message(BigEndianWriter& out, const RlinkMessage& message);

// Finds the messages in payloads that may each hold several, or a piece of one.
class RlinkReassembly {
 public:
  // Reads up to the end of the next message, which is valid until the next call. Empty when the input runs
  // out first. A message that is too long is dropped with the rest of the input.
  std::optional<RlinkMessage> Feed(BigEndianReader& in);
  void Reset() { count_ = 0; }

 private:
  std::array<u8, RlinkMessage::HEAD_SIZE + RlinkMessage::MAX_DATA> bytes_{};
  size_t count_ = 0;
};

}  // namespace zmx
