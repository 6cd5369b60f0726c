// The switches and the slot wiring that the FPGA reports. They read 0 until it is loaded. Any thread.
#pragma once

#include "arch/types.h"

namespace zmx {

bool strapped_as_master();
bool router_enabled_by_dip_switch();

// 0 and 1 are the slots of the first frame, 2 and 3 those of the second.
u8 fpga_get_controller_address();
u32 fpga_controller_address_word();  // The whole register, of which the address is the low byte.

// The address as the router's start-up read it; CONTROLLER_ADDRESS_UNKNOWN before that.
inline constexpr u8 CONTROLLER_ADDRESS_UNKNOWN = 0xFF;
u8 controller_address();
u8 read_controller_address();

}  // namespace zmx
