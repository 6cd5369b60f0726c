#include "startup/background_loop.h"

#include "board/display.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "router/fans/zmx_fan_controller.h"

namespace zmx {
namespace {

constexpr u32 PAUSE_MS = 5;
constexpr u32 SECOND_MS = 1000;
constexpr u32 HEARTBEAT_MS = 167;

}  // namespace

bool Period::Due(u32 now_ms) {
  if (!is_past(due_ms_, now_ms)) return false;
  due_ms_ += ((now_ms - due_ms_) / period_ms_ + 1) * period_ms_;
  return true;
}

void background_loop() {
  // The jobs of each second are spread over it.
  const u32 start = tb_now_ms32();
  [[maybe_unused]] Period alarms(start + 333, SECOND_MS);

  Period fans(start + 666, CFanController::CONTROL_PERIOD_MS);

  [[maybe_unused]] Period heartbeat(start + HEARTBEAT_MS, HEARTBEAT_MS);
  [[maybe_unused]] Period log(start + SECOND_MS, SECOND_MS);

  for (;;) {
    [[maybe_unused]] const u32 now = tb_now_ms32();
    // show addresses, reset poll, LEDs, alarms, buzzer, reference status

    if (fans.Due(now)) CZMXFanController::Instance().ControlStep();

    // heartbeat LED

    // output test, chop

    display_update();

    // the system-controller core

    // log flush

    sleep_ms(PAUSE_MS);
  }
}

}  // namespace zmx
