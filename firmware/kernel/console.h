// The console's character path and its hooks: the telnet console mirrors it, the console log records it.
// Output hooks run with interrupts off, also inside a panic: they must neither block nor reschedule.
#pragma once

#include "arch/types.h"

namespace zmx {

enum ConsoleDevice : int { CONSOLE_SMC = 0, CONSOLE_POLLED = 1 };
void cninit(int device, int channel);

// A line feed goes out as carriage return and line feed.
void cnputc(int byte);
void cnwrite(const char* buffer, int length);
inline void cnputc_k(int byte) { cnputc(byte); }
inline void cnwrite_k(const char* buffer, int length) { cnwrite(buffer, length); }
inline void cnflush() {}  // Output is synchronous.

void cn_set_output_tap(void (*tap)(char byte));  // Sees every byte that the UART is given.
void cn_clear_output_tap();
void cn_set_prewrite_hook(void (*hook)(const char* buffer, int length));  // Sees every `cnwrite`.
void cn_set_device_hooks(void (*before)(), void (*after)());              // CONSOLE_SMC only.
void cn_disable_output();                                                 // The tap goes on.

// Input, by polling, for one thread. A byte that was received with an error reads as 0xFF.
bool condev_poll();
int condev_getc();  // A byte or CONSOLE_HANDED_OVER. Busy-waits when `condev_poll` would say no.

// Not a byte: the input has passed to someone else, and what was typed before is not theirs to enter.
inline constexpr int CONSOLE_HANDED_OVER = 0x100;

// A second source of input, which goes before the UART. Its read hook may also give CONSOLE_HANDED_OVER.
void condev_set_poll_hook(bool (*hook)());
void condev_set_getc_hook(int (*hook)());

}  // namespace zmx
