// The smaller chips of a controller card, around its processor and its FPGA.
#pragma once

#include <deque>

#include "sim/board/battery_memory.h"
#include "sim/board/fpga_uart.h"
#include "sim/board/front_panel.h"
#include "sim/board/phy.h"
#include "sim/board/scc.h"
#include "sim/board/switch_chip.h"

namespace sim {

struct Peripherals : Pinned {
  Peripherals(Mpc8270& chip, Fpga& fpga, Memories& memories);

  // Those that hang on port lines; the others are reset with the bus that they are on.
  void Reset();

  FrontPanel panel;
  Sram sram;
  ClockChip clock;
  Phy rear_phy;
  Phy front_phy;
  std::deque<SwitchChip> switches;
  std::deque<Scc> sccs;
  std::deque<FpgaUart> fpga_uarts;
};

}  // namespace sim
