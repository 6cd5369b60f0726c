// Weak bodies for the calls that the board drivers and the reporters make into the layers above them.

#include "board/panel/board_inputs.h"
#include "report/fault_events.h"

namespace zmx {

[[gnu::weak]] void take_control_button_held() {}

[[gnu::weak]] void snmp_trap_in_control(bool) {}
[[gnu::weak]] void snmp_trap_card_presence(u32, bool) {}
[[gnu::weak]] void snmp_trap_fan_presence(u32, bool) {}
[[gnu::weak]] void snmp_trap_fan_speed(u32, bool) {}
[[gnu::weak]] void snmp_trap_fan_temperature(u32, bool) {}
[[gnu::weak]] void snmp_trap_redundant_xpt(bool) {}
[[gnu::weak]] void snmp_trap_input_card_status(u32, bool) {}

}  // namespace zmx
