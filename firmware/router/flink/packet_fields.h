// Lays values out in the 7-bit bytes of an F-Link packet, and takes them out again. For the codec alone.
#pragma once

#include "base/bytes.h"
#include "router/flink/packet.h"

namespace zmx::flink {

inline constexpr size_t LENGTH_BYTE = 1;
inline constexpr size_t OPCODE_BYTE = 2;
inline constexpr size_t HEADER_SIZE = 3;

inline constexpr u32 LOW_BITS = 7;
inline constexpr u32 LOW_MASK = 0x7F;

// Two wide values share one byte for their high bits, and each has a byte of its own for its low ones.
inline constexpr u32 UPPER_SHIFT = 4;
inline constexpr u32 LOWER_MASK = 0x0F;

class PacketBuilder {
 public:
  PacketBuilder(std::span<u8> buffer, u8 opcode) : out_(buffer) {
    out_.U8(FLINK_START_BYTE).U8(0).U8(opcode);
  }

  PacketBuilder& Byte(u32 value) {
    out_.U8(static_cast<u8>(Checked(value, LOW_BITS)));
    return *this;
  }
  PacketBuilder& Wide(u32 value, u32 bits = 10) { return Byte(High(value, bits) << UPPER_SHIFT).Low(value); }
  PacketBuilder& Pair(u32 first, u32 second, u32 bits = 10) {
    return Byte(High(first, bits) << UPPER_SHIFT | High(second, bits)).Low(first).Low(second);
  }
  PacketBuilder& Crosspoint(u32 destination, u32 source) {
    return Byte(High(source, 10) << UPPER_SHIFT | High(destination, 11)).Low(destination).Low(source);
  }

  // The packet's length; 0 when anything did not fit.
  size_t Finish() {
    const std::span<u8> packet = out_.Written();
    if (!fields_fit_ || !out_.Ok() || packet.size() > HEADER_SIZE + FLINK_MAX_PAYLOAD) return 0;
    packet[LENGTH_BYTE] = static_cast<u8>(packet.size() - HEADER_SIZE);
    return out_.U8(*FLinkChecksum(packet)).Ok() ? out_.Position() : 0;
  }

 private:
  u32 Checked(u32 value, u32 bits) {
    if (value >> bits != 0) fields_fit_ = false;
    return value;
  }
  u32 High(u32 value, u32 bits) { return Checked(value, bits) >> LOW_BITS; }
  PacketBuilder& Low(u32 value) { return Byte(value & LOW_MASK); }

  BigEndianWriter out_;
  bool fields_fit_ = true;
};

// Reads a packet's payload. It is not `Ok` for another opcode, a failed check, or once it has run out.
class PacketReader {
 public:
  struct Values {
    u16 first;
    u16 second;
  };

  PacketReader(FLinkPacket packet, u8 opcode, bool verify) : in_({}) {
    const bool whole = verify ? FLinkChecksumOk(packet) : FLinkChecksum(packet).has_value();
    if (whole && packet[OPCODE_BYTE] == opcode) {
      in_ = BigEndianReader(packet.subspan(HEADER_SIZE, packet[LENGTH_BYTE]));
    } else {
      in_.Fail();
    }
  }

  u8 Byte() { return in_.U8() & LOW_MASK; }
  u16 Wide(u32 bits = 10) { return Join(Byte() >> UPPER_SHIFT, bits); }
  Values Pair(u32 bits = 10) {
    const u8 high = Byte();
    return {Join(high >> UPPER_SHIFT, bits), Join(high & LOWER_MASK, bits)};
  }

  size_t Remaining() const { return in_.Remaining(); }
  bool Ok() const { return in_.Ok(); }

  // The fields, if all of them were there.
  template <typename Fields>
  std::optional<Fields> Result(const Fields& fields) const {
    return Ok() ? std::optional(fields) : std::nullopt;
  }

 private:
  u16 Join(u32 high, u32 bits) { return static_cast<u16>((high << LOW_BITS | Byte()) & ((1u << bits) - 1)); }

  BigEndianReader in_;
};

}  // namespace zmx::flink
