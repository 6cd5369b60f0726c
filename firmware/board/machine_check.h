// The machine-check input and the bus-error registers that say what raised it. The report runs inside the
// machine-check handler, so none of it takes a lock.
#pragma once

#include "arch/types.h"
#include "kernel/panic.h"  // Declares `machine_check_report`.

namespace zmx {

void machine_check_enable();
u32 machine_check_disable();  // Returns the previous HID0.

}  // namespace zmx
