// Traps, and the table of those who get them. A trap is sent in the thread that raises it. One mutex covers
// changing the table and walking it; it is taken before the network stack's lock.
#pragma once

#include "kernel/mutex.h"
#include "manage/snmp/message.h"

namespace zmx {

inline constexpr size_t MAX_TRAP_DESTS = 10;

enum GenericTrap : s32 { TRAP_COLD_START = 0, TRAP_ENTERPRISE_SPECIFIC = 6 };

// To every destination, with the first three bindings at most.
void snmp_send_trap(GenericTrap generic, s32 specific, OidView enterprise,
                    std::span<const snmp_varbind> bindings = {});
void snmp_send_coldstart();

// Loads the stored destinations. If there are any, it takes 1.5 s to tell them of the start.
void refresh_trap_dests();

// The calls below are made under this, so that no trap finds the table half replaced.
class [[nodiscard]] TrapTableLock : MutexLock {
 public:
  TrapTableLock();
};

void snmp_clear_trap_dests();

// Both return 0; -1 while the agent is not open; 1 for a bad text or a full table.
int snmp_add_trap_dest(const char* address);  // With the trap community.
int snmp_trap_endpoint_add(const char* address_colon_community, s32 version);

}  // namespace zmx
