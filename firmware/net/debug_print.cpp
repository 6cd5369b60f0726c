/*
 * Gives each message a prefix with the time and the calling thread, then prints the message
 * itself.
 */
#include "net/debug_print.h"

#include "kernel/print.h"
#include "kernel/thread.h"
#include "kernel/time_of_day.h"

namespace zmx {

void net_debugf(const char* format, va_list arguments) {
  timeval now;
  gettimeofday(&now);
  const kthread* thread = kthread_current();
  // Whole days drop out: 90061 seconds print as " 1:01:01".
  printf("%2u:%02u:%02u.%06u [%.16s]: ", now.tv_sec / 3600 % 24, now.tv_sec / 60 % 60, now.tv_sec % 60,
         now.tv_usec, thread != nullptr ? thread->name.c_str() : "");
  vprintf(format, arguments);
}

void net_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  net_debugf(format, arguments);
  va_end(arguments);
}

}  // namespace zmx
