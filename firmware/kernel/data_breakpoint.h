// Steps over a load or store that hit the data breakpoint, by printing it and doing it in its place.
// Exception context; the breakpoint must be disarmed meanwhile.
#pragma once

#include "arch/exceptions.h"

namespace zmx {

// Leaves the frame alone when the instruction is not an integer load or store.
void emulate_load_or_store(u32 instruction, ExceptionFrame& frame);

}  // namespace zmx
