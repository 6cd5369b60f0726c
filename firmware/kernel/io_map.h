// The I/O window: 256 MB from 0x70000000 in which drivers map device registers and descriptor rings.
// Mappings are never undone. For threads, and for board start.
#pragma once

#include "arch/exceptions.h"

namespace zmx {

inline constexpr u32 IO_MAP_FAILED = 0xFFFFFFFF;

inline constexpr u32 PAGE_CACHE_INHIBITED = 0x20;
inline constexpr u32 PAGE_GUARDED = 0x08;
inline constexpr u32 PAGE_READ_WRITE = 0x02;

// The address to use with `bus.h`, or IO_MAP_FAILED when the window has no room.
u32 io_map(u32 physical_address, u32 size, u32 attributes);
inline u32 io_map_uncached(u32 physical_address, u32 size) {
  return io_map(physical_address, size, PAGE_CACHE_INHIBITED | PAGE_GUARDED | PAGE_READ_WRITE);
}

// The kernel's own: sets up physical memory, the page table and the window.
void mmu_init(u32 base, u32 memory_size, u32 top_of_free_memory);
void mmu_start_locking();  // Once threads run.
u32 top_of_memory();

// Restores the missing translation, or panics.
void page_fault(u32 address, ExceptionFrame& frame);

}  // namespace zmx
