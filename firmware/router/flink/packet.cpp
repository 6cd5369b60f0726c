/*
 * Builds requests for the cards and parses their replies, in buffers that the caller owns. The
 * builders chain fields into a `PacketBuilder`, whose `Finish` sets the length, appends the
 * checksum and returns 0 if a field or the buffer was too small. The parsers read through a
 * `PacketReader`, which checks the packet before the first field. Nothing in a packet names its
 * fields, so the order of the calls is the wire format.
 */
#include "router/flink/packet.h"

#include "router/flink/packet_fields.h"

namespace zmx {

using namespace flink;

// Sums from the length byte to the end of the payload, without the start byte, and keeps 7 bits. A
// query with frame 1 and address 2 sums 2 + 1 + 1 + 2 and gives 6.
std::optional<u8> FLinkChecksum(FLinkPacket packet) {
  // The header must be known to be there before its length byte is read.
  if (packet.size() < HEADER_SIZE || packet.size() < HEADER_SIZE + packet[LENGTH_BYTE]) return std::nullopt;
  u32 sum = 0;
  for (const u8 byte : packet.first(HEADER_SIZE + packet[LENGTH_BYTE]).subspan(LENGTH_BYTE)) sum += byte;
  return static_cast<u8>(sum & LOW_MASK);
}

bool FLinkChecksumOk(FLinkPacket packet) {
  const std::optional<u8> checksum = FLinkChecksum(packet);
  if (!checksum) return false;
  const size_t place = HEADER_SIZE + packet[LENGTH_BYTE];
  // `FLinkChecksum` is content with a packet that ends right after its payload, so the place of
  // the checksum byte needs its own test.
  return place < packet.size() && packet[place] == *checksum;
}

size_t CreateQueryCardPacket(std::span<u8> buffer, u32 frame, u32 address) {
  return PacketBuilder(buffer, FLINK_QUERY).Byte(frame).Byte(address).Finish();
}

size_t CreateSetMultipleLXptPacket(std::span<u8> buffer, u32 flags, std::span<const u16> destinations,
                                   std::span<const u16> sources) {
  if (destinations.size() != sources.size()) return 0;
  PacketBuilder packet(buffer, FLINK_SET_MULTIPLE_LXPT);
  packet.Byte(flags);
  // Three payload bytes go to a crosspoint: 42 of them and the flags make 127, the longest
  // payload. With more, `Finish` returns 0.
  for (size_t i = 0; i < destinations.size(); ++i) packet.Crosspoint(destinations[i], sources[i]);
  return packet.Finish();
}

size_t CreateWriteRegPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 reg, u32 value) {
  return PacketBuilder(buffer, FLINK_WRITE_REG)
      .Byte(frame)
      .Byte(address)
      .Byte(space)
      .Pair(reg, value)
      .Finish();
}

size_t CreateWriteBlockPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 first_register,
                              std::span<const u16> values) {
  PacketBuilder packet(buffer, FLINK_WRITE_BLOCK);
  packet.Byte(frame).Byte(address).Byte(space).Wide(first_register);
  for (; values.size() >= 2; values = values.subspan(2)) packet.Pair(values[0], values[1]);
  // An odd last value takes two bytes. After five bytes of fields 122 are left, enough for 40
  // pairs and one such value, 81 in all.
  if (!values.empty()) packet.Wide(values[0]);
  return packet.Finish();
}

size_t CreateReadRegPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 reg) {
  return PacketBuilder(buffer, FLINK_READ_REG).Byte(frame).Byte(address).Byte(space).Wide(reg).Finish();
}

size_t CreateReadBlockPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 first_register,
                             u32 count) {
  PacketBuilder packet(buffer, FLINK_READ_BLOCK);
  return packet.Byte(frame).Byte(address).Byte(space).Wide(first_register).Byte(count).Finish();
}

std::optional<FLinkQueryReply> ParseQueryReplyPacket(FLinkPacket packet, bool verify) {
  for (const u8 state : {FLINK_QUERY_REPLY, FLINK_QUERY_REPLY_RESET}) {
    // A reader that met the wrong opcode stays failed, so the second opcode needs a fresh one.
    PacketReader in(packet, state, verify);
    const FLinkQueryReply reply{.frame = in.Byte(), .address = in.Byte(), .state = state};
    if (in.Ok()) return reply;
  }
  return std::nullopt;
}

std::optional<FLinkRegReply> ParseReadRegReplyPacket(FLinkPacket packet, bool verify) {
  PacketReader in(packet, FLINK_READ_REG_REPLY, verify);
  const u8 frame = in.Byte();
  const u8 address = in.Byte();
  const u8 space = in.Byte();
  const auto [reg, value] = in.Pair();
  return in.Result(FLinkRegReply{frame, address, space, reg, value});
}

std::optional<FLinkBlockReply> ParseReadBlockReplyPacket(FLinkPacket packet, std::span<u16> values,
                                                         bool verify) {
  PacketReader in(packet, FLINK_READ_BLOCK_REPLY, verify);
  // Braced initializers run from top to bottom, so `Remaining` is asked after the five leading
  // bytes are gone. Five bytes then left give 10 / 3 = 3 values: a pair and a single one.
  const FLinkBlockReply reply{
      .frame = in.Byte(),
      .address = in.Byte(),
      .space = in.Byte(),
      .first_register = in.Wide(),
      .count = 2 * in.Remaining() / 3,  // Three bytes hold two values.
  };
  // Tested before the first store, so a refused packet leaves `values` untouched. The count comes
  // from the bytes present, so the reads below cannot run out.
  if (!in.Ok() || reply.count > values.size()) return std::nullopt;

  for (values = values.first(reply.count); values.size() >= 2; values = values.subspan(2)) {
    const auto [first, second] = in.Pair();
    values[0] = first;
    values[1] = second;
  }
  if (!values.empty()) values[0] = in.Wide();
  return reply;
}

}  // namespace zmx
