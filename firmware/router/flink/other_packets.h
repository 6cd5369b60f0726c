// The packets that the F-Link also defines, but that no card of this router needs. Those without a name are
// known only by their opcode and their shape. Results are as in packet.h.
#pragma once

#include <array>

#include "router/flink/packet.h"

namespace zmx {

// Destinations and sources of 7 bits, at most 63 of each.
size_t CreateSetXptPacket(std::span<u8> buffer, u32 flags, std::span<const u16> destinations,
                          std::span<const u16> sources);
size_t CreateSetLXptPacket(std::span<u8> buffer, u32 flags, u32 destination, u32 source);

// The fields of an unnamed packet, in their order: first the 7-bit ones, then the wider ones.
struct FLinkFields {
  std::array<u16, 4> values{};
  size_t count = 0;
};

// Both refuse an opcode that is not one of the unnamed ones, and the builder a wrong number of fields.
size_t CreateUnnamedPacket(std::span<u8> buffer, u8 opcode, std::span<const u16> fields);
std::optional<FLinkFields> ParseUnnamedPacket(FLinkPacket packet, u8 opcode, bool verify = true);

}  // namespace zmx
