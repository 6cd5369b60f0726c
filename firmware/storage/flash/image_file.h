// The image file at the start of the boot flash's main area: a header and named entries, each under a CRC.
// It arrives whole through "[boot]"; the firmware only reads it. For threads.
#pragma once

#include "arch/types.h"

namespace zmx {

// The image's identifier text, within its header.
inline constexpr u32 IMAGE_ID_OFFSET = 62;
inline constexpr u32 IMAGE_ID_SIZE = 6;

// The flash offset of the entry's body, or 0 when it is missing or anything on the way to it is damaged.
u32 image_find(const char* name, u32* size);

}  // namespace zmx
