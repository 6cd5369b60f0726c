// The fatal stop (`panic` itself is declared with the assertions), and what it and the scheduler need of the
// board. Any context.
#pragma once

#include "base/assert.h"

namespace zmx {

[[noreturn]] void abort();

// Stops the watchdog's strobe and waits for it to reset the board.
[[noreturn]] void rtx_reset();

// Supplied by the board.
void watchdog_kick();
void watchdog_stop();
void machine_check_report();

}  // namespace zmx
