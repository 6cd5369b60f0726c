// The FPGA's interrupt registers, which the loader closes and the handler serves.
#pragma once

#include "arch/bus.h"

namespace zmx {

inline constexpr Register<u32> FPGA_INTERRUPT_STATUS{0x1F80};  // Reading it clears the events.
inline constexpr Register<u32> FPGA_INTERRUPT_ENABLE{0x1F84};

// 1 from the end of the load until interrupts are set up.
inline constexpr Register<u32> FPGA_START_HOLD{0x0C00};

}  // namespace zmx
