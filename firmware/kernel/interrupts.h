// Device interrupts. Each attached source has a thread whose priority is the source's level, so a handler
// may block. While a thread of priority p runs, only levels below p are open.
#pragma once

namespace zmx {

// Sources of the system interface unit. Within a level the lower number is served first.
inline constexpr int INTR_SOURCE_COUNT = 64;
inline constexpr int INTR_SOURCE_IRQ0 = 16;  // To IRQ7.
inline constexpr int INTR_SOURCE_FCC1 = 32;  // To FCC3.
inline constexpr int INTR_SOURCE_SCC1 = 40;  // To SCC4.

inline constexpr int INTR_LEVEL_COUNT = 16;

// The handler must make the device withdraw its request; the source is masked until it returns.
using InterruptHandler = void (*)(void* argument);

void intr_init();

// Returns the handle for the other calls. The source stays masked until `intr_enable`.
int intr_attach(int source, int level, InterruptHandler handler, void* argument);
void intr_detach(int handle);
void intr_enable(int handle);
void intr_disable(int handle);

// The scheduler's: called with each new thread's priority, interrupts off.
void intr_set_level(int level);

}  // namespace zmx
