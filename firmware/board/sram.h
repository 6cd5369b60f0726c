// The battery-backed SRAM: 128 K words of 16 bits. There is no lock; its users keep out of each other's way.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr u32 SRAM_WORD_COUNT = 0x20000;

// Chooses the wiring by the board's revision and programs the chip select.
void sramInit();

// A word beyond the last reads 0 and ignores writes.
u16 sramReadWord(u32 index);
void sramWriteWord(u32 index, u16 value);

// Takes about 13 seconds, nearly all of them asleep.
void sramClear();

// By bytes, the high byte of each word first. The range must end at or below offset 131071.
void sramRead(int sramOffset, void* buffer, int sz);
void sramWrite(int sramOffset, const void* buffer, int sz);

}  // namespace zmx
