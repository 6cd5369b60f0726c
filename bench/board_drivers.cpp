// What the board's drivers cost while nothing happens: the serial ports bound, the thread "bcm" at its
// rounds, and the front panel's share of the background loop.
#include <benchmark/benchmark.h>

#include "board/panel/board_inputs.h"
#include "board/panel/buzzer.h"
#include "board/panel/leds.h"
#include "board/panel/reference_status.h"
#include "board/rtc.h"
#include "board/serial/serial_ports.h"
#include "board/sram.h"
#include "board/switch/ethernet_switch.h"
#include "kernel/timeout.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

void StartDrivers() {
  sramInit();
  rtc_init();
  led_init();
  switch_init();
  for (u32 port = 1; port <= SERIAL_PORT_COUNT; ++port)
    serial_port_bind(port, {.baud = 9600, .data_bits = 8, .stop_bits = 1});
}

[[noreturn]] void RunPanel() {
  for (;;) {
    control_card_reset_poll();
    led_update();
    buzzer_update();
    reference_status_update();
    sleep_ms(5);
  }
}

void BoardDriversIdle(benchmark::State& state) {
  Board board;
  board.Run(StartDrivers);
  board.Spawn(RunPanel);
  for (auto _ : state) board.RunFor(1s);
  state.counters["times_real_time"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BoardDriversIdle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
