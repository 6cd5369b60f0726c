/*
 * Turns reports about the hardware into numbered faults and SNMP traps. Each snmp_trap_ reporting
 * function maps its device to a fault id through a range; the resulting event updates the table of
 * present faults and then sends a trap if the enable word for that id is 1. The enables are kept
 * in memory and in the settings as one record, and the stored copy is written first.
 */
#include "manage/snmp/faults.h"

#include "kernel/print.h"
#include "manage/snmp/traps.h"
#include "report/fault_events.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

constexpr u32 FAULT_ENTERPRISE[] = {1, 3, 6, 1, 4, 1, 32473, 50, 58, 5, 1};
constexpr u32 FIRST_TRAP_CODE = 1000;  // Each fault has two.
constexpr size_t RECORD_SIZE = FAULT_COUNT * sizeof(u32);

struct FaultRange {
  u32 first_id;
  u32 count = 1;
};
// The ranges must not overlap, since an id is also the index, less 1, into both tables. A range
// covers first_id up to first_id + count - 1: CARD_MISSING is 4 to 75, and FAN_MISSING follows at
// 76.
constexpr FaultRange IN_CONTROL = {1};
constexpr FaultRange CARD_MISSING = {4, 72};
constexpr FaultRange FAN_MISSING = {76, 10};
constexpr FaultRange FAN_SPEED = {86, 10};
constexpr FaultRange FAN_TEMPERATURE = {96, 10};
constexpr FaultRange REDUNDANT_XPT = {106};
constexpr FaultRange INPUT_CARD = {107, 32};
constexpr FaultRange NOT_IN_CONTROL = {139};

std::array<bool, FAULT_COUNT> present_faults;
std::array<u32, FAULT_COUNT> trap_enables;

bool is_fault(u32 fault_id) { return fault_id >= 1 && fault_id <= FAULT_COUNT; }

void snmp_internal_send_trap(const fault_event_t& event) {
  if (event.category != FAULT_CATEGORY_FAULT) {
    printf("*** %s: error, invalid fault cat %d\n", "snmp_internal_send_trap", event.category);
    return;
  }
  // Recorded before the enable is looked at, so the table is right even for faults whose trap is
  // off.
  snmp_fault_set(event.fault_id, event.trap_code % 2 == 0);
  if (snmp_trap_enabled(event.fault_id))
    snmp_send_trap(TRAP_ENTERPRISE_SPECIFIC, static_cast<s32>(event.trap_code), FAULT_ENTERPRISE);
}

// The member counts from 0. One beyond the range would land on the faults of the next.
void report(FaultRange range, u32 member, bool present) {
  // Callers that count from 1 pass their number less 1. A 0 wraps to the largest u32 and is
  // dropped here as well.
  if (member >= range.count) return;
  const u32 fault_id = range.first_id + member;
  // The code for a present fault is even and the one for its clearing is the next: fault 4 gives
  // 1006 and 1007, fault 139 gives 1276 and 1277.
  snmp_post_fault_event(
      {FAULT_CATEGORY_FAULT, fault_id, FIRST_TRAP_CODE + 2 * (fault_id - 1) + (present ? 0 : 1)});
}

}  // namespace

void snmp_post_fault_event(const fault_event_t& event) { snmp_internal_send_trap(event); }

// The two faults are opposites, so each call raises one and clears the other, posting two events.
void snmp_trap_in_control(bool in_control) {
  report(IN_CONTROL, 0, in_control);
  report(NOT_IN_CONTROL, 0, !in_control);
}

void snmp_trap_card_presence(u32 slot, bool present) { report(CARD_MISSING, slot - 1, !present); }
void snmp_trap_fan_presence(u32 fan, bool ok) { report(FAN_MISSING, fan - 1, !ok); }
void snmp_trap_fan_speed(u32 fan, bool ok) { report(FAN_SPEED, fan - 1, !ok); }
void snmp_trap_fan_temperature(u32 fan, bool ok) { report(FAN_TEMPERATURE, fan - 1, !ok); }
void snmp_trap_redundant_xpt(bool in_use) { report(REDUNDANT_XPT, 0, in_use); }
// Input cards are counted from 0 here, unlike the slots and fans above.
void snmp_trap_input_card_status(u32 card, bool fault) { report(INPUT_CARD, card, fault); }

void snmp_fault_set(u32 fault_id, bool present) {
  if (is_fault(fault_id)) present_faults[fault_id - 1] = present;
}

bool snmp_fault_present(u32 fault_id) { return is_fault(fault_id) && present_faults[fault_id - 1]; }

void snmp_trap_enables_load() {
  std::array<u8, RECORD_SIZE + 1> record{};  // The extra byte shows a record that is too long.
  // Only a record of exactly 556 bytes, 139 words, is used. With a missing, short or longer one,
  // every enable becomes 1.
  const bool stored = settings_read(record.data(), record.size(), PRESET_TRAP_ENABLES) == int{RECORD_SIZE};
  BigEndianReader in(record);
  for (u32& word : trap_enables) word = stored ? in.U32() : 1;
}

u32 snmp_trap_enable_word(u32 fault_id) { return is_fault(fault_id) ? trap_enables[fault_id - 1] : 0; }

bool snmp_trap_enable_store(u32 fault_id, u32 word) {
  if (!is_fault(fault_id)) return false;
  std::array<u8, RECORD_SIZE> record;
  BigEndianWriter out(record);
  // The record is always written whole: the new word for this fault, the current words for the
  // others. The table in memory changes only after the write succeeds.
  for (u32 id = 1; id <= FAULT_COUNT; ++id) out.U32(id == fault_id ? word : snmp_trap_enable_word(id));
  if (settings_write(record.data(), record.size(), PRESET_TRAP_ENABLES) != 0) return false;
  trap_enables[fault_id - 1] = word;
  return true;
}

}  // namespace zmx
