// The CRC-16 of the image file and of the frame configuration. No state.
//
// The polynomial is 0x1021, but a byte enters at the low end of the register instead of going into the table
// index: "abc" gives 0xD278, not CCITT's 0x514A. Stored images and peers rely on that.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr u16 CRC16_INITIAL = 0xFFFF;

u16 crc16_update(u16 crc, const void* data, size_t length);

}  // namespace zmx
