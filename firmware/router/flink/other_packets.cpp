/*
 * Builds and parses packets, with one table of shapes driving both directions for the unnamed
 * opcodes. An entry gives the number of 7-bit fields, then of wider values and their bits; builder
 * and parser follow it in the same order, so a change to an entry alters both alike.
 */
#include "router/flink/other_packets.h"

#include "router/flink/packet_fields.h"

namespace zmx {

using namespace flink;

namespace {

struct Shape {
  u8 opcode;
  u8 bytes;
  u8 wide_values = 0;
  u8 wide_bits = 0;
  // The repeated byte is one field: for 0x14, fields 3 and 7 go out as 3, 7, 7, and the parser
  // refuses copies that differ. It cannot be combined with wide values, since the builder repeats
  // the last field.
  bool last_byte_twice = false;
};

// The fields of a shape must not exceed the 4 places in FLinkFields; 0x32 and 0x43 fill them all.
constexpr Shape SHAPES[] = {
    {0x10, 3},
    {.opcode = 0x14, .bytes = 2, .last_byte_twice = true},
    {.opcode = 0x15, .bytes = 2, .last_byte_twice = true},
    {0x20, 2},
    {0x21, 3},
    {0x22, 1, 1, 10},
    {0x23, 1, 2, 10},
    {0x32, 2, 2, 8},
    {0x42, 2, 1, 8},
    {0x43, 2, 2, 8},
};

const Shape* find_shape(u8 opcode) {
  for (const Shape& shape : SHAPES) {
    if (shape.opcode == opcode) return &shape;
  }
  return nullptr;
}

}  // namespace

size_t CreateSetXptPacket(std::span<u8> buffer, u32 flags, std::span<const u16> destinations,
                          std::span<const u16> sources) {
  if (destinations.size() != sources.size()) return 0;
  PacketBuilder packet(buffer, FLINK_SET_XPT);
  packet.Byte(flags);
  // Pairs are interleaved after the flags: two of them go out as d0, s0, d1, s1.
  for (size_t i = 0; i < destinations.size(); ++i) packet.Byte(destinations[i]).Byte(sources[i]);
  return packet.Finish();
}

size_t CreateSetLXptPacket(std::span<u8> buffer, u32 flags, u32 destination, u32 source) {
  return PacketBuilder(buffer, FLINK_SET_LXPT).Byte(flags).Crosspoint(destination, source).Finish();
}

size_t CreateUnnamedPacket(std::span<u8> buffer, u8 opcode, std::span<const u16> fields) {
  const Shape* shape = find_shape(opcode);
  if (shape == nullptr || fields.size() != size_t{shape->bytes} + shape->wide_values) return 0;

  PacketBuilder packet(buffer, opcode);
  for (const u16 field : fields.first(shape->bytes)) packet.Byte(field);
  if (shape->last_byte_twice) packet.Byte(fields.back());
  if (shape->wide_values == 1) packet.Wide(fields.back(), shape->wide_bits);
  if (shape->wide_values == 2) packet.Pair(fields[shape->bytes], fields.back(), shape->wide_bits);
  return packet.Finish();
}

std::optional<FLinkFields> ParseUnnamedPacket(FLinkPacket packet, u8 opcode, bool verify) {
  const Shape* shape = find_shape(opcode);
  if (shape == nullptr) return std::nullopt;

  PacketReader in(packet, opcode, verify);
  FLinkFields fields;
  const auto add = [&](u16 value) { fields.values[fields.count++] = value; };
  while (fields.count < shape->bytes) add(in.Byte());
  if (shape->last_byte_twice && in.Byte() != fields.values[fields.count - 1]) return std::nullopt;
  if (shape->wide_values == 1) add(in.Wide(shape->wide_bits));
  if (shape->wide_values == 2) {
    const auto [first, second] = in.Pair(shape->wide_bits);
    add(first);
    add(second);
  }
  return in.Result(fields);
}

}  // namespace zmx
