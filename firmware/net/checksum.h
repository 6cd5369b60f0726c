// The Internet checksum of RFC 1071. It keeps no state.
#pragma once

#include <span>

#include "arch/types.h"

namespace zmx {

// What `in_cksum` gives for bytes whose checksum field is right.
inline constexpr u16 CHECKSUM_GOOD = 0xFFFF;

// The ones'-complement sum of big-endian words, at any alignment, added to `sum`. It is not complemented.
u16 in_cksum(std::span<const u8> bytes, u32 sum = 0);

// Fills in the checksum field that lies at an offset within the bytes.
void set_checksum(std::span<u8> bytes, size_t field_offset, u32 sum = 0);

}  // namespace zmx
