// The external watchdog. The scheduler strobes it at every decision; stopping the strobe is the only way in
// which the card restarts itself. Any context.
#pragma once

#include "kernel/panic.h"  // Declares `watchdog_kick` and `watchdog_stop`.

namespace zmx {

void watchdog_init();

}  // namespace zmx
