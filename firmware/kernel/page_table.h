// The hashed page table from which the processor's translations are reloaded. It is only a cache of the I/O
// mappings: an entry may be evicted, and comes back at the next fault. Any context.
#pragma once

#include "arch/exceptions.h"

namespace zmx {

inline constexpr u32 SEGMENT_SHIFT = 28;
inline constexpr u32 SEGMENT_SIZE = 1 << SEGMENT_SHIFT;

// A power of two, since the hash is masked with it.
u32 page_table_size(u32 memory_size);

void page_table_init(u32 memory_size);

// Gives a segment a virtual segment id of its own, so that it is translated through the table.
u32 page_table_open_segment(u32 segment);

void pte_insert(u32 virtual_segment_id, u32 effective_address, u32 page_and_attributes);

}  // namespace zmx
