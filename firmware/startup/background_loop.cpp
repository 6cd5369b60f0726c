#include "startup/background_loop.h"

#include <utility>

#include "board/card_state.h"
#include "board/display.h"
#include "board/panel/board_inputs.h"
#include "board/panel/buzzer.h"
#include "board/panel/leds.h"
#include "board/panel/reference_status.h"
#include "kernel/print.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "net/network.h"
#include "report/alarm.h"
#include "report/logger.h"
#include "router/fans/zmx_fan_controller.h"
#include "router/take/exercisers.h"
#include "syscon/sc_main.h"

namespace zmx {
namespace {

constexpr u32 PAUSE_MS = 5;
constexpr u32 SECOND_MS = 1000;
constexpr u32 HEARTBEAT_MS = 167;

// The jobs of each second are spread over it.
constexpr u32 ALARMS_PHASE_MS = 333;
constexpr u32 FANS_PHASE_MS = 666;

constexpr int BACKPLANE_A_UNIT = 2;
constexpr int BACKPLANE_B_UNIT = 0;

// A unit that did not start shows as 0.0.0.0.
AddressText address_text(int unit) {
  in_addr address = ADDRESS_ANY;
  get_address(&address, nullptr, unit);
  return dotted_quad(address);
}

void show_ip_addresses() {
  BoundedString<63> text;
  text.Format("IP A:%s IP B:%s", address_text(BACKPLANE_A_UNIT).c_str(),
              address_text(BACKPLANE_B_UNIT).c_str());
  display_show_secondary(text.c_str());
}

void start_core_when_due() {
  static bool started;
  if (!master_mode || !boot_complete() || std::exchange(started, true)) return;
  puts("Starting ZMX-SC");
  ScStart();
}

}  // namespace

bool Period::Due(u32 now_ms) {
  if (!is_past(due_ms_, now_ms)) return false;
  due_ms_ += ((now_ms - due_ms_) / period_ms_ + 1) * period_ms_;
  return true;
}

void background_loop() {
  const u32 start = tb_now_ms32();
  Period alarms(start + ALARMS_PHASE_MS, SECOND_MS);
  Period fans(start + FANS_PHASE_MS, CFanController::CONTROL_PERIOD_MS);
  Period heartbeat(start + HEARTBEAT_MS, HEARTBEAT_MS);
  bool heartbeat_lit = false;
  Period log(start + SECOND_MS, SECOND_MS);

  for (;;) {
    const u32 now = tb_now_ms32();
    if (board_show_ip_requested()) show_ip_addresses();
    control_card_reset_poll();
    led_update();
    if (alarms.Due(now)) alarm_tick();
    buzzer_update();
    reference_status_update();
    if (fans.Due(now)) CZMXFanController::Instance().ControlStep();
    if (heartbeat.Due(now)) {
      heartbeat_lit = !heartbeat_lit;
      led_set(LED_HEARTBEAT, heartbeat_lit);
    }
    output_test_tick();
    chop_tick();
    display_update();
    start_core_when_due();
    CLogger::Instance().Flush(log.Due(now));
    sleep_ms(PAUSE_MS);
  }
}

}  // namespace zmx
