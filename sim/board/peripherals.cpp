/*
 * Builds the chips around the processor and the FPGA, and makes each switch's temperature sensor
 * readable as an FPGA register. The switches, SCCs and UARTs are created in place, in index or
 * wiring order.
 */
#include "sim/board/peripherals.h"

namespace sim {
namespace {

constexpr u32 FIRST_TEMPERATURE_WORD = 1840;

}  // namespace

Peripherals::Peripherals(Mpc8270& chip, Fpga& fpga, Memories& memories)
    : panel(chip, fpga),
      sram(chip, memories),
      clock(chip, memories),
      rear_phy(chip, Phy::REAR),
      front_phy(chip, Phy::FRONT) {
  for (unsigned index = 0; index < SwitchChip::COUNT; ++index) {
    switches.emplace_back(chip, index);
    // Words are four bytes, so the first sensor is at byte offset 7360. The deque does not move
    // its elements as it grows, so references to earlier sensors stay valid.
    fpga.registers().Map(4 * (FIRST_TEMPERATURE_WORD + index), 4, switches.back().sensor);
  }
  for (unsigned index = 0; index < Scc::COUNT; ++index) sccs.emplace_back(chip, fpga, index);
  for (const FpgaUart::Wiring& wiring : FpgaUart::WIRINGS)
    fpga_uarts.emplace_back(chip.engine(), fpga, wiring);
}

void Peripherals::Reset() {
  rear_phy.Reset();
  front_phy.Reset();
  for (SwitchChip& chip : switches) chip.Reset();
}

}  // namespace sim
