/*
 * Turns bytes into packets and messages and back, and judges acknowledgements. Parsing copies no
 * payload: the result points into the caller's buffer, or for a reassembled message into bytes_,
 * and lasts no longer than that. A run of reads is checked once, at its end, through Ok.
 */
#include "syscon/routerlink/packet.h"

namespace zmx {
namespace {

constexpr u8 FLAG_RELIABLE = 1 << 0;
constexpr int ACKNOWLEDGEMENT_WINDOW = 128;
constexpr size_t LONGEST_LINE = 255;

}  // namespace

std::optional<RlinkPacket> parse_rlink_packet(std::span<const u8> datagram) {
  BigEndianReader in(datagram);
  // Braced initializers are evaluated left to right, so these reads follow the order on the wire.
  RlinkPacket packet{
      .reliable = (in.U8() & FLAG_RELIABLE) != 0, .sequence = in.U8(), .acknowledgement = in.U8()};
  const u8 option_length = in.U8();
  in.Skip(1);  // Reserved.
  in.Skip(option_length);
  if (!in.Ok()) return std::nullopt;
  packet.payload = in.Rest();
  return packet;
}

void write_rlink_packet(BigEndianWriter& out, const RlinkPacket& packet) {
  out.U8(packet.reliable ? FLAG_RELIABLE : 0).U8(packet.sequence).U8(packet.acknowledgement);
  out.U8(0).U8(0).Bytes(packet.payload);
}

// Beside a payload, an acknowledgement of 0 may also mean that nothing has arrived. Only a bare one is sure.
bool acknowledges(const RlinkPacket& packet, u8 sequence) {
  if (sequence == RlinkPacket::RESTART) return packet.acknowledgement == sequence && packet.payload.empty();
  if (packet.acknowledgement == RlinkPacket::RESTART) return false;
  constexpr int CYCLE = RlinkPacket::LAST_SEQUENCE;
  // Numbers cycle through 255 values, so an acknowledgement of 3 covers 250: (3 - 250 + 255) % 255
  // is 8. For 5 against 6 the result is 254, outside the window, so 6 has not arrived.
  return (packet.acknowledgement - sequence + CYCLE) % CYCLE < ACKNOWLEDGEMENT_WINDOW;
}

std::string_view RlinkMessage::Line() const {
  const std::string_view text = text_of(data);
  const std::string_view line = text.substr(0, text.find('\r'));
  return line.size() <= LONGEST_LINE ? line : std::string_view();
}

std::optional<RlinkMessage> parse_rlink_message(std::span<const u8> payload) {
  BigEndianReader in(payload);
  const RlinkMessage message{.type = static_cast<RlinkType>(in.U8()), .data = in.Bytes(in.U16())};
  if (!in.Ok() || message.data.size() > RlinkMessage::MAX_DATA) return std::nullopt;
  return message;
}

void write_rlink_message(BigEndianWriter& out, const RlinkMessage& message) {
  out.U8(static_cast<u8>(message.type)).U16(static_cast<u16>(message.data.size())).Bytes(message.data);
}

std::optional<RlinkMessage> RlinkReassembly::Feed(BigEndianReader& in) {
  while (in.Remaining() > 0) {
    bytes_[count_++] = in.U8();
    // The length is known only once the head is complete; a message without data ends at that same
    // byte.
    if (count_ < RlinkMessage::HEAD_SIZE) continue;
    const size_t size = RlinkMessage::HEAD_SIZE + load_be16(&bytes_[1]);
    if (size > bytes_.size()) {
      Reset();
      in.Fail();
    } else if (count_ == size) {
      // Only count_ is cleared, so the bytes can still be parsed below.
      Reset();
      return parse_rlink_message(std::span(bytes_).first(size));
    }
  }
  return std::nullopt;
}

}  // namespace zmx
