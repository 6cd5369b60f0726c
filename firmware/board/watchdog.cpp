/*
 * Strobes the external watchdog through one pin of port C, but only between watchdog_init and
 * watchdog_stop; kicks at other times do nothing.
 */
#include "board/watchdog.h"

#include "board/parallel_port.h"

namespace zmx {
namespace {

constexpr u32 STROBE_PIN = 0x02000000;

bool strobing;

}  // namespace

void watchdog_init() {
  port_c.MakeOutputs(STROBE_PIN);
  strobing = true;
  watchdog_kick();
}

void watchdog_kick() {
  if (strobing) port_c.Pulse(STROBE_PIN);
}

void watchdog_stop() { strobing = false; }

}  // namespace zmx
