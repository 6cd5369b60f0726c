#include "board/panel/board_inputs.h"

#include "board/card_state.h"
#include "board/display.h"
#include "board/parallel_port.h"
#include "board/watchdog.h"
#include "kernel/print.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr u32 TAKE_CONTROL_HOLD_MS = 2000;
constexpr u32 RESET_WARNING_PASSES = 200;
constexpr u32 RESET_PASSES = 400;

enum class TakeControl { IDLE, TIMING, DONE };

TakeControl take_control = TakeControl::IDLE;
u32 take_control_deadline = 0;
u32 reset_passes_held = 0;
bool name_latched = false;

u32 asserted_lines() { return ~port_c.Read(); }

// One request for each press, timed from when the button is down while the partner is in control.
void poll_take_control(bool pressed) {
  if (!pressed) {
    take_control = TakeControl::IDLE;
  } else if (take_control == TakeControl::IDLE && !fc_is_in_control()) {
    take_control = TakeControl::TIMING;
    take_control_deadline = tb_now_ms32() + TAKE_CONTROL_HOLD_MS;
  } else if (take_control == TakeControl::TIMING && is_past(take_control_deadline, tb_now_ms32())) {
    take_control = TakeControl::DONE;
    if (!fc_is_in_control()) take_control_button_held();
  }
}

void poll_reset(bool pressed) {
  reset_passes_held = pressed ? reset_passes_held + 1 : 0;
  if (reset_passes_held == RESET_WARNING_PASSES) puts("Card about to reset");
  if (reset_passes_held == RESET_PASSES) {
    puts("Resetting Control Card...");
    watchdog_stop();
  }
}

// The addresses keep the display while their button is down.
void poll_show_name(bool pressed, bool addresses_pressed) {
  if (pressed && !name_latched) {
    if (const char* name = active_system_name()) display_show_secondary(name);
  }
  name_latched = pressed || addresses_pressed;
}

}  // namespace

void board_inputs_init() {
  port_c.MakeInputs(INPUT_SERVICE_JUMPER | INPUT_SHOW_NAME | INPUT_SHOW_ADDRESSES | INPUT_TAKE_CONTROL |
                    INPUT_RESET);
}

bool board_input_active(u32 input) {
  const u32 line = input == INPUT_SERVICE_JUMPER || input == INPUT_TAKE_CONTROL ? input : INPUT_RESET;
  return (asserted_lines() & line) != 0;
}

bool board_show_ip_requested() { return (asserted_lines() & INPUT_SHOW_ADDRESSES) != 0; }

void control_card_reset_poll() {
  const u32 lines = asserted_lines();
  poll_take_control((lines & INPUT_TAKE_CONTROL) != 0);
  poll_reset((lines & INPUT_RESET) != 0);
  poll_show_name((lines & INPUT_SHOW_NAME) != 0, (lines & INPUT_SHOW_ADDRESSES) != 0);
}

}  // namespace zmx
