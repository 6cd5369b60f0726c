// Printing to the console. It is synchronous, 87 us a byte with interrupts off, so keep it off busy paths.
// Any context; a text longer than 256 bytes may be interleaved with another thread's.
#pragma once

#include "base/format.h"

namespace zmx {

[[gnu::format(printf, 1, 2)]] int printf(const char* format, ...);
[[gnu::format(printf, 1, 0)]] int vprintf(const char* format, va_list arguments);
[[gnu::format(printf, 1, 2)]] int cprintf(const char* format, ...);
[[gnu::format(printf, 1, 0)]] int vcprintf(const char* format, va_list arguments);
int puts(const char* text);  // Adds a line feed.
int putchar(int character);

// The kernel's own output.
[[gnu::format(printf, 1, 2)]] int kprintf(const char* format, ...);
[[gnu::format(printf, 1, 0)]] int vkprintf(const char* format, va_list arguments);
void kputs(const char* text);  // Adds nothing.

}  // namespace zmx
