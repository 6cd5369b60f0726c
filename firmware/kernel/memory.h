// Physical memory above the image, handed out in whole pages. There is no heap: callers take what they need
// once and keep it. The results are bus addresses; `bus::to_pointer` makes them usable. Any context.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr u32 PAGE_BYTES = 4096;
inline constexpr u32 RESERVED_AT_TOP_OF_MEMORY = 0x10000;  // Left to the boot loader.

constexpr u64 round_up(u64 value, u64 multiple) { return (value + multiple - 1) / multiple * multiple; }

void pmem_init(u32 base, u32 top);

// First fit between two addresses, both inclusive. Running out of memory is a panic. Not zeroed.
u32 pmem_alloc(u32 size, u32 alignment, u32 lowest, u32 highest);
u32 pmem_alloc_aligned(u32 size, u32 alignment);

// The highest free page, or 0.
u32 pmem_alloc_page();

void pmem_free(u32 address, u32 size);
u32 pmem_available();

}  // namespace zmx
