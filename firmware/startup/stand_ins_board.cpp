// Weak bodies for the fault events, which the SNMP agent supplies.

#include "report/fault_events.h"

namespace zmx {

[[gnu::weak]] void snmp_trap_in_control(bool) {}
[[gnu::weak]] void snmp_trap_card_presence(u32, bool) {}
[[gnu::weak]] void snmp_trap_fan_presence(u32, bool) {}
[[gnu::weak]] void snmp_trap_fan_speed(u32, bool) {}
[[gnu::weak]] void snmp_trap_fan_temperature(u32, bool) {}
[[gnu::weak]] void snmp_trap_redundant_xpt(bool) {}
[[gnu::weak]] void snmp_trap_input_card_status(u32, bool) {}

}  // namespace zmx
