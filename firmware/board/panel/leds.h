// The front panel's 22 LEDs. Any thread may set one; the background loop counts the timed ones down and
// writes them all to the FPGA. Times are kept in its passes, which are taken to last 5 ms.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr u32 LED_COUNT = 22;

enum Led : u32 {
  LED_HEARTBEAT = 0,
  LED_IN_CONTROL = 2,
  LED_REFERENCE_1 = 4,
  LED_REFERENCE_1_ALARM = 5,
  LED_REFERENCE_2 = 6,
  LED_REFERENCE_2_ALARM = 7,
  LED_XPT_MEMORY_WRITTEN = 8,
  LED_TALVEX_ACTIVITY = 10,
  LED_TALVEX_ERROR = 11,
  LED_TLINK_ACTIVITY = 12,
  LED_TLINK_ERROR = 13,
  LED_FLINK_REPLY = 14,
  LED_REAR_LINK = 16,
  LED_REAR_GIGABIT = 17,
  LED_FRONT_LINK = 18,
  LED_FRONT_GIGABIT = 19,
  LED_ROUTER_STARTED = 20,
};

// Begins with a lamp test of about five seconds.
void led_init();

// An LED that does not exist is ignored.
void led_on(u32 led);
void led_off(u32 led);
inline void led_set(u32 led, bool lit) { lit ? led_on(led) : led_off(led); }
void led_flash(u32 led, u32 ms);                        // Once; a flash that is running starts again.
void led_flash_on_off(u32 led, u32 on_ms, u32 off_ms);  // Until it is changed.

void led_update();

}  // namespace zmx
