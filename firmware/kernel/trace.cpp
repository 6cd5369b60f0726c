#include "kernel/trace.h"

#include "kernel/print.h"

namespace zmx {

u32 trace_mask;

void trace_printf(TraceCategory category, const char* format, ...) {
  if ((trace_mask & category) == 0) return;
  va_list arguments;
  va_start(arguments, format);
  zmx::vprintf(format, arguments);
  va_end(arguments);
}

}  // namespace zmx
