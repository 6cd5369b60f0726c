// The processor's clocks, derived once at board start, and the divisors of its baud-rate generators.
#pragma once

#include "arch/types.h"

namespace zmx {

extern u32 bus_clock_hz;

// The board's input clock is `input` / `divider` Hz.
void board_clock_init(u32 input, u32 divider);

inline constexpr u32 BAUD_RATE_IMPOSSIBLE = 0xFFFFFFFF;

// Chooses the generator word (without BRG_ENABLE) nearest to the rate and returns its error in baud. With
// `oversampling_bits` it also chooses 8x, 16x or 32x, as the clock-divide fields of an SCC's mode register.
u32 brg_divisor(u32 baud, u32* generator_word, u32* oversampling_bits);
inline u32 brg_divisor_default(u32 baud, u32* generator_word) {
  return brg_divisor(baud, generator_word, nullptr);
}

}  // namespace zmx
