// Where the board's devices lie, and which revision of the board this is. Fixed during board start.
#pragma once

#include "arch/bus.h"
#include "base/bounded_string.h"
#include "kernel/address_space.h"

namespace zmx {

// BRDREV as the boot environment gives it, in either case. Its first character selects some wirings.
extern BoundedString<15> board_revision_text;

extern Segment io_space;  // The PCI windows are taken from it later.
extern u32 flash_base;
extern u32 flash_window_size;
extern u32 sram_base;
extern u32 rtc_base;

// Reads 0 and ignores writes until the FPGA is loaded.
extern RegisterBlock fpga;

// The FPGA's documents count its registers in words.
constexpr Register<u32> fpga_word(u32 index) { return {4 * index}; }

void board_resource_map_init(u32 memory_size, u32 flash_size);

}  // namespace zmx
