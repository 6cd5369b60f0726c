// How the rest of the firmware reports a change of a fault. Supplied by the SNMP agent, which records it and
// sends the trap in the caller's thread. A number outside its range is ignored.
#pragma once

#include "arch/types.h"

namespace zmx {

void snmp_trap_in_control(bool in_control);
void snmp_trap_card_presence(u32 slot, bool present);  // Slots 1-72.

// Fans 1-10.
void snmp_trap_fan_presence(u32 fan, bool ok);
void snmp_trap_fan_speed(u32 fan, bool ok);
void snmp_trap_fan_temperature(u32 fan, bool ok);

void snmp_trap_redundant_xpt(bool in_use);
void snmp_trap_input_card_status(u32 card, bool fault);  // Input cards 0-31.

}  // namespace zmx
