#include "router/flink/fpga_chip_select.h"

#include <algorithm>
#include <array>

#include "arch/mpc8270.h"
#include "board/address_map.h"

namespace zmx {
namespace {

constexpr u32 FPGA_BANK = 4;
constexpr Register<u32> BANK_BASE{0x10100 + 8 * FPGA_BANK};
constexpr u32 BASE_VALID = 1;
constexpr u32 BASE_PORT_32_BITS = 0x1800;
constexpr u32 BASE_MACHINE_UPM_A = 0x80;  // Otherwise the general-purpose one.

constexpr Register<u32> BANK_OPTION{0x10104 + 8 * FPGA_BANK};
constexpr u32 OPTION_16_MB = 0xFF000000;
constexpr u32 OPTION_NO_BURSTS = 0x100;
constexpr u32 OPTION_FOUR_WAIT_STATES = 0x40;

constexpr Register<u32> UPM_A_MODE{0x10170};
constexpr u32 MODE_WRITE_PROGRAM = 0x10000000;  // From its first word; each access to the bank stores one.
constexpr Register<u32> UPM_DATA{0x10188};

// A word of the program gives the levels of the bank's lines for one bus clock.
constexpr u32 ALL_LINES_HIGH = 0xFFFFFC00;
constexpr u32 CHIP_SELECT = 0xF0000000;
constexpr u32 CONFIGURATION_CLOCK = 0x000C0000;
constexpr u32 END_OF_ACCESS = 0x5;

// Only a single write does anything; every other kind of access just ends.
constexpr auto ACCESS_PROGRAM = [] {
  constexpr size_t SINGLE_WRITE = 0x18;
  constexpr u32 CLOCK_IN_A_BYTE[] = {
      ALL_LINES_HIGH & ~CHIP_SELECT & ~CONFIGURATION_CLOCK,
      ALL_LINES_HIGH & ~CHIP_SELECT & ~CONFIGURATION_CLOCK,
      ALL_LINES_HIGH & ~CHIP_SELECT,
  };
  std::array<u32, 64> program{};
  program.fill(ALL_LINES_HIGH | END_OF_ACCESS);
  std::ranges::copy(CLOCK_IN_A_BYTE, program.begin() + SINGLE_WRITE);
  return program;
}();

void program_bank(u32 machine, u32 timing) {
  internal_registers.Write(BANK_OPTION, OPTION_16_MB | timing);
  internal_registers.Write(BANK_BASE, fpga.base() | BASE_PORT_32_BITS | machine | BASE_VALID);
}

}  // namespace

void fpga_select_for_configuration() {
  program_bank(BASE_MACHINE_UPM_A, OPTION_NO_BURSTS);
  internal_registers.Write(UPM_A_MODE, MODE_WRITE_PROGRAM);
  for (const u32 word : ACCESS_PROGRAM) {
    internal_registers.Write(UPM_DATA, word);
    bus::write32(fpga.base(), 0);
  }
  internal_registers.Write(UPM_A_MODE, 0);
}

void fpga_select_for_operation() { program_bank(0, OPTION_FOUR_WAIT_STATES); }

}  // namespace zmx
