// Byte-addressed files over the boot flash: the whole flash, or one entry of the image file.
// For threads. Its mutex is an inner lock and serialises every access to the flash; a slot has one user.
#pragma once

#include "storage/flash/flash.h"

namespace zmx {

inline constexpr int MAX_BF_FILE = 4;
inline constexpr char BF_WHOLE_FLASH[] = "";

void bf_init();

// A slot, or -1 when none is free or the image file has no intact entry of that name.
int bf_open(const char* name);

// All of these return -1 for a slot that is not open.
int bf_close(int slot);
int bf_size(int d);
int bf_tell(int slot);
void bf_seek(int slot, u32 position);  // Beyond the end is allowed; nothing can be read or written there.

// These return the bytes covered: fewer than asked at the end of the file, or when the flash failed.
int bf_read(int slot, void* buffer, u32 length);
int bf_write(int slot, const void* data, u32 length);  // Does not erase.
int bf_erase(int slot, u32 length);  // Every block that starts in the range. The position stays.

// 1 when the range reads erased; 0 when not, and the position is then in the block that does not.
int bf_check_erased(int slot, u32 length);

// Programs at a flash offset, first erasing every block that starts in the range. Takes no slot.
u32 bf_flash_write(const void* data, u32 length, u32 flash_offset);

// Reads at a flash offset. Takes no slot, so it works however many files are open.
u32 bf_flash_read(void* buffer, u32 length, u32 flash_offset);

}  // namespace zmx
