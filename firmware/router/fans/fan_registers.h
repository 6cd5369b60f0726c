// The FPGA's registers of the ten fan positions.
#pragma once

#include <array>

#include "board/address_map.h"

namespace zmx {

// Tables of one word for each fan.
inline constexpr Register<u32> FAN_TACHOMETERS{0x4C0};
inline constexpr Register<u32> FAN_SENSORS{0x500};
inline constexpr Register<u32> FAN_SPEEDS{0x540};
inline constexpr Register<u32> FAN_SELECTORS{0x5C0};
inline constexpr Register<u32> FAN_SECOND_TACHOMETERS{0x600};
inline constexpr u32 FAN_SELECTOR_MASK = 7;

// 1 makes the fans heed the speed registers.
inline constexpr Register<u32> FAN_SOFTWARE_CONTROL{0x584};

// The second bank is wired from its far end.
constexpr Register<u32> of_fan(Register<u32> table, u32 fan) {
  constexpr std::array<u32, 10> WORDS = {0, 1, 2, 3, 4, 9, 8, 7, 6, 5};
  return table + 4 * WORDS[fan];
}

}  // namespace zmx
