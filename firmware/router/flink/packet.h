// The packets of the F-Link, the serial link to the cards. No state and no I/O.
//
//   0xFF, N, opcode, N payload bytes, checksum
//
// Every byte after the first is below 128, so a start byte never occurs inside a packet.
#pragma once

#include <optional>
#include <span>

#include "arch/types.h"

namespace zmx {

inline constexpr u8 FLINK_START_BYTE = 0xFF;
inline constexpr size_t FLINK_OVERHEAD = 4;
inline constexpr size_t FLINK_MAX_PAYLOAD = 127;
inline constexpr size_t FLINK_MAX_PACKET = FLINK_MAX_PAYLOAD + FLINK_OVERHEAD;

inline constexpr u8 FLINK_ALL_CARDS = 127;  // The address that every card takes as its own.
inline constexpr size_t FLINK_MAX_XPTS = 42;
inline constexpr u32 FLINK_MAX_SOURCE = 1023;

enum FLinkOpcode : u8 {
  FLINK_QUERY = 0x01,
  FLINK_QUERY_REPLY = 0x04,
  FLINK_QUERY_REPLY_RESET = 0x05,  // The card's first answer since it was reset.
  FLINK_SET_XPT = 0x11,
  FLINK_SET_LXPT = 0x12,
  FLINK_SET_MULTIPLE_LXPT = 0x13,
  FLINK_WRITE_REG = 0x30,
  FLINK_WRITE_BLOCK = 0x31,
  FLINK_READ_REG = 0x40,
  FLINK_READ_REG_REPLY = 0x41,
  FLINK_READ_BLOCK = 0x44,
  FLINK_READ_BLOCK_REPLY = 0x45,
};

// The bytes may run on past the end of the packet.
using FLinkPacket = std::span<const u8>;

// What the last byte should hold; nothing when the bytes end before the payload does.
std::optional<u8> FLinkChecksum(FLinkPacket packet);
bool FLinkChecksumOk(FLinkPacket packet);

// The builders return the packet's length, or 0 when it does not fit the buffer or a field is too wide.
// Frames, addresses, spaces and counts have 7 bits; registers, values and sources 10; destinations 11.
size_t CreateQueryCardPacket(std::span<u8> buffer, u32 frame, u32 address);
size_t CreateSetMultipleLXptPacket(std::span<u8> buffer, u32 flags, std::span<const u16> destinations,
                                   std::span<const u16> sources);
size_t CreateWriteRegPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 reg, u32 value);
size_t CreateWriteBlockPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 first_register,
                              std::span<const u16> values);
size_t CreateReadRegPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 reg);
size_t CreateReadBlockPacket(std::span<u8> buffer, u32 frame, u32 address, u32 space, u32 first_register,
                             u32 count);

struct FLinkQueryReply {
  u8 frame;
  u8 address;
  u8 state;  // FLINK_QUERY_REPLY or FLINK_QUERY_REPLY_RESET.
};

struct FLinkRegReply {
  u8 frame;
  u8 address;
  u8 space;
  u16 reg;
  u16 value;
};

struct FLinkBlockReply {
  u8 frame;
  u8 address;
  u8 space;
  u16 first_register;
  size_t count;
};

// The parsers refuse another opcode, a packet shorter than its fields and, with `verify`, a wrong checksum.
std::optional<FLinkQueryReply> ParseQueryReplyPacket(FLinkPacket packet, bool verify = true);
std::optional<FLinkRegReply> ParseReadRegReplyPacket(FLinkPacket packet, bool verify = true);

// Also refuses more values than there is room for.
std::optional<FLinkBlockReply> ParseReadBlockReplyPacket(FLinkPacket packet, std::span<u16> values,
                                                         bool verify = true);

}  // namespace zmx
