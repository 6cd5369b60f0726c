// The service jumper and the four buttons. The lines may be read from any context; only the background loop
// polls the buttons.
#pragma once

#include "arch/types.h"

namespace zmx {

// Lines of port C, low while asserted.
inline constexpr u32 INPUT_SERVICE_JUMPER = 0x8;
inline constexpr u32 INPUT_SHOW_NAME = 0x80;
inline constexpr u32 INPUT_SHOW_ADDRESSES = 0x100;
inline constexpr u32 INPUT_TAKE_CONTROL = 0x200;
inline constexpr u32 INPUT_RESET = 0x10000;

void board_inputs_init();

// Anything but the jumper and the take-control button asks about the reset button.
bool board_input_active(u32 input);
bool board_show_ip_requested();

// Acts on the take-control, reset and show-name buttons. Called on every pass.
void control_card_reset_poll();

// Supplied by the redundancy controller: asks the partner to give up control.
void take_control_button_held();

// Supplied by the router: the system name of the active frame configuration. Null while no router is
// published.
const char* active_system_name();

}  // namespace zmx
