// The boot flash, whichever parts are fitted: its geometry and the operations on its blocks, by flash offset.
// It keeps no lock; everything that touches the parts goes through `bffs.h`, which does.
// Without a known part the sizes are 0 and the operations fail.
#pragma once

#include <span>

#include "arch/types.h"

namespace zmx {

inline constexpr u8 FLASH_ERASED = 0xFF;

// Identifies the parts and locks their blocks. Only the first call counts.
void flash_init(u32 base, u32 window_size);

u32 flash_size();
u32 flash_block_start(u32 offset);
u32 flash_block_size(u32 offset);
u32 flash_page_start(u32 offset);  // No program operation may cross a page.
u32 flash_page_size(u32 offset);

// Where the large blocks begin, above the boot loader's small ones. The image file lies there.
u32 flash_main_area_start();

void flash_unlock_block(u32 offset);
void flash_lock_block(u32 offset);

// False when a part reported an error or never became ready.
[[nodiscard]] bool flash_erase_block(u32 offset);
[[nodiscard]] bool flash_program(u32 offset, std::span<const u8> data);

// The bus address at which the range can be read.
u32 flash_map(u32 offset, u32 length);
void flash_unmap(u32 address, u32 length);

}  // namespace zmx
