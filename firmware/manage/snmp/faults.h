// The fault table: which faults are present, and which are trapped. Any thread reports faults; only
// "SNMP_AGNT" changes the enables. Every entry is one word, so there is no lock. Faults count from 1.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr u32 FAULT_COUNT = 139;
inline constexpr u32 FAULT_CATEGORY_FAULT = 1;

struct fault_event_t {
  u32 category;
  u32 fault_id;
  u32 trap_code;  // Even: the fault is present. Odd: it has cleared.
};

// Records the fault, and sends its trap if that is enabled, whether anything has changed or not.
void snmp_post_fault_event(const fault_event_t& event);

// An id that is none is ignored, and reads as 0.
void snmp_fault_set(u32 fault_id, bool present);
bool snmp_fault_present(u32 fault_id);

// Without a stored table, every trap is enabled.
void snmp_trap_enables_load();
u32 snmp_trap_enable_word(u32 fault_id);
inline bool snmp_trap_enabled(u32 fault_id) { return snmp_trap_enable_word(fault_id) == 1; }

// False, and no change, when the table cannot be stored.
bool snmp_trap_enable_store(u32 fault_id, u32 word);

}  // namespace zmx
