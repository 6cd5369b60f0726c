/*
 * Derives the bus and generator clocks from the PLL and divider registers, then searches for
 * baud-rate settings against the generator clock. The search tries combinations of oversampling
 * and prescaler and keeps the one with the smallest error. Until the clocks are initialised the
 * generator clock is zero, and every rate comes out as impossible.
 */
#include "kernel/clocks.h"

#include <algorithm>

#include "arch/mpc8270.h"

namespace zmx {
namespace {

constexpr Register<u32> SCCR{0x10C80};
// The generators' clock is the core's divided by 4 to the power (this + 1).
constexpr u32 SCCR_BRG_DIVISION = 0x3;
constexpr Register<u32> SCMR{0x10C88};
constexpr u32 SCMR_MULTIPLIER = 0xF;  // The PLL multiplies by this + 1.
constexpr u32 SCMR_BUS_DIVISION_SHIFT = 20;
constexpr u32 SCMR_BUS_DIVISION = 0xF;  // The bus clock divides by this + 1.

// Where an SCC's mode register holds its receive and transmit clock-divide fields.
constexpr u32 RECEIVE_DIVIDE_SHIFT = 14;
constexpr u32 TRANSMIT_DIVIDE_SHIFT = 16;

constexpr u32 LARGEST_DIVISOR = 4096;
constexpr u32 PRESCALER = 16;

// As the clock-divide fields of an SCC encode them.
enum Oversampling : u32 { TIMES_8 = 1, TIMES_16 = 2, TIMES_32 = 3 };

u32 brg_clock_hz;

u64 divide_rounded(u64 dividend, u64 divisor) { return (dividend + divisor / 2) / divisor; }

struct Choice {
  u32 oversampling = TIMES_32;
  bool prescaled = true;
  u32 divisor = LARGEST_DIVISOR;
  u32 error = BAUD_RATE_IMPOSSIBLE;
};

// With a 100 MHz generator clock, 115200 baud at 16x without prescaler gives 54.25, rounded to 54.
// The actual rate is 115740, an error of 540. A divisor outside 1 to 4096 yields the default
// choice, whose error marks it impossible.
Choice nearest(u32 baud, u32 oversampling, bool prescaled) {
  if (baud == 0) return {};
  const u32 multiplier = (4 << oversampling) * (prescaled ? PRESCALER : 1);
  const u64 divisor = divide_rounded(brg_clock_hz, u64{baud} * multiplier);
  if (divisor == 0 || divisor > LARGEST_DIVISOR) return {};
  const auto actual = static_cast<u32>(brg_clock_hz / (divisor * multiplier));
  return {oversampling, prescaled, static_cast<u32>(divisor),
          std::max(actual, baud) - std::min(actual, baud)};
}

}  // namespace

u32 bus_clock_hz;

void board_clock_init(u32 input, u32 divider) {
  const u32 scmr = internal_registers.Read(SCMR);
  const u32 multiplier = (scmr & SCMR_MULTIPLIER) + 1;
  const u32 bus_division = (scmr >> SCMR_BUS_DIVISION_SHIFT & SCMR_BUS_DIVISION) + 1;
  const u32 brg_division = 4 << 2 * (internal_registers.Read(SCCR) & SCCR_BRG_DIVISION);
  // Multiplying first, in 64 bits, keeps the fraction of the input clock. For 200000000 / 3 Hz,
  // times 4 and divided by 4, the result is 66666667.
  bus_clock_hz = static_cast<u32>(divide_rounded(u64{input} * multiplier, u64{divider} * bus_division));
  brg_clock_hz = static_cast<u32>(divide_rounded(u64{input} * multiplier, u64{divider} * brg_division));
}

u32 brg_divisor(u32 baud, u32* generator_word, u32* oversampling_bits) {
  Choice best;
  for (const u32 oversampling : {TIMES_32, TIMES_16, TIMES_8}) {
    // Without a place to return the oversampling, the caller's channel is taken to run at 16x.
    if (oversampling_bits == nullptr && oversampling != TIMES_16) continue;
    for (const bool prescaled : {true, false}) {
      const Choice choice = nearest(baud, oversampling, prescaled);
      // Strictly less, so on a tie the earlier, higher oversampling stays. An impossible choice
      // never replaces the default, which then yields the slowest generator word.
      if (choice.error < best.error) best = choice;
      // Within one percent the prescaled setting is good enough, and the unprescaled one is not
      // tried. Below 100 baud the limit is zero, so only an exact match stops here.
      if (choice.error <= baud / 100) break;
    }
  }
  *generator_word = (best.divisor - 1) << 1 | (best.prescaled ? 1 : 0);
  if (oversampling_bits != nullptr)
    *oversampling_bits =
        (best.oversampling << RECEIVE_DIVIDE_SHIFT) | (best.oversampling << TRANSMIT_DIVIDE_SHIFT);
  return best.error;
}

}  // namespace zmx
