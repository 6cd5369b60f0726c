// What the emulated machine has in the place of the card's console, watchdog and interrupt sources.
#pragma once

#include "arch/types.h"

namespace zmx::test {

inline constexpr u32 TIME_BASE_HZ = 100'000'000;
inline constexpr u32 MEMORY_SIZE = 33'292'288;

// Asserts the core's external interrupt once, as a request of this source.
void request_interrupt(int source);

}  // namespace zmx::test
