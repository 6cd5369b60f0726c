/*
 * Holds the word of diagnostic switches, all off at the start, and prints messages of enabled
 * categories.
 */
#include "syscon/debug_flags.h"

#include "kernel/print.h"

namespace zmx {

u32 ScDebugFlags = 0;

void sc_debug_printf(ScDebugCategory category, const char* format, ...) {
  if (!sc_debug_enabled(category)) return;
  va_list arguments;
  va_start(arguments, format);
  vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zmx
