#include "router/take/redundancy_alarm.h"

#include "report/alarm.h"
#include "report/fault_events.h"
#include "router/take/multimaster_router.h"

namespace zmx {
namespace {

constexpr u32 RECHECK_DELAY_MS = 1000;
constexpr u32 TRAP_HOLD_MS = 10'000;

}  // namespace

void RedundancyAlarm::NotePathChange() { recheck_.StartIfIdle(tb_now_ms32(), RECHECK_DELAY_MS); }

void RedundancyAlarm::Update(const CZmxMultiMasterRouter& routes) {
  const u32 now = tb_now_ms32();
  if (recheck_.Passed(now)) {
    recheck_.Stop();  // Before the table is read, so that a change made meanwhile gets a check of its own.
    if (const bool in_use = routes.IsRedundantXptInUse(); in_use != alarm_raised_) {
      (in_use ? alarm_activate : alarm_clear)(ALARM_REDUNDANT_XPT_USED);
      alarm_raised_ = in_use;
    }
    snmp_trap_redundant_xpt(true);
    trap_hold_.Start(now, TRAP_HOLD_MS);
  }
  if (trap_hold_.Passed(now)) {
    snmp_trap_redundant_xpt(false);
    trap_hold_.Stop();
  }
}

}  // namespace zmx
