// The five alarms. Those that are both active and enabled drive the alarm LED, while this controller is in
// control. For threads; everything is ignored until `alarm_load_enables` has run.
#pragma once

#include "arch/types.h"

namespace zmx {

enum tAlarms : u32 {
  ALARM_FRAME_OVER_TEMP,
  ALARM_CARD_OVER_TEMP,
  ALARM_FAN_MISSING,
  ALARM_REDUNDANT_XPT_USED,
  ALARM_HARDWARE_FAILURE,
  ALARM_MAX,
};

// Returns the result of reading the settings record; without one every alarm is disabled.
int alarm_load_enables();

void alarm_activate(tAlarms alarm);
void alarm_clear(tAlarms alarm);
bool alarm_is_active(tAlarms alarm);

// The operator's. False when there is no such alarm.
bool alarm_enable(int number);
bool alarm_disable(int number);
int alarm_save_enables();  // Always 0; a failure is printed.
void alarm_show();

// Once a second.
void alarm_tick();

}  // namespace zmx
