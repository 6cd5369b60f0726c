// The table of all variables, and the card's own information, which is read once at start-up.
#pragma once

#include "manage/snmp/var_proxy.h"

namespace zmx {

// Also loads the trap enables. Before the agent starts.
void snmp_card_vars_init();

// The agent's access function.
VarResult hardware_func(snmp_value& value, VarAction action, MibVar variable, u32 instance);

}  // namespace zmx
