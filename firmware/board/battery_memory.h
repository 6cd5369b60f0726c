// What the drivers of the SRAM and the clock chip have in common. Both chips were rewired from one revision
// of the board to the next.
#pragma once

#include "arch/mpc8270.h"
#include "base/char_class.h"
#include "board/address_map.h"
#include "kernel/timeout.h"

namespace zmx {

// In upper case. A digit, or none at all, sorts before every letter: those are the earliest boards.
inline int board_revision_letter() { return toupper(static_cast<u8>(board_revision_text.c_str()[0])); }

enum class BatteryChipSelect : u32 { SRAM = 5, CLOCK = 6 };
enum class PortWidth : u32 { BITS_8 = 0x0800, BITS_16 = 0x1000, BITS_32 = 0x1800 };

inline void program_chip_select(BatteryChipSelect bank, u32 base, PortWidth width) {
  constexpr Register<u32> BASE{0x10100};
  constexpr Register<u32> OPTION{0x10104};
  constexpr u32 BASE_ADDRESS_MASK = 0xFFFF8000;
  constexpr u32 BASE_VALID = 1;
  constexpr u32 OPTION_16_MB_SLOWEST = 0xFF0008F0;

  const RegisterBlock registers = internal_registers.At(8 * static_cast<u32>(bank));
  registers.Write(OPTION, OPTION_16_MB_SLOWEST);
  registers.Write(BASE, (base & BASE_ADDRESS_MASK) | static_cast<u32>(width) | BASE_VALID);
}

// Clears cells 0 to count - 1, with rests in which the less urgent threads can run.
template <typename ClearCell>
void clear_gently(u32 count, ClearCell clear_cell) {
  constexpr u32 CELLS_BETWEEN_RESTS = 512;
  constexpr u32 REST_MS = 50;

  for (u32 index = 0; index < count; ++index) {
    clear_cell(index);
    if (index % CELLS_BETWEEN_RESTS == 0) sleep_ms(REST_MS);
  }
}

}  // namespace zmx
