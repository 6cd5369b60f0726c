/*
 * Passes each text to syslog and then, unless muted, to the console. `mlog_vprintf` formats into a
 * buffer on the stack and hands the result to `mlog_write`. The console side remembers in
 * `inside_line` whether the last text ended its line, so that stamps appear only where a line
 * begins.
 */
#include "report/mlog.h"

#include "base/calendar.h"
#include "kernel/print.h"
#include "kernel/thread.h"
#include "kernel/time_of_day.h"

namespace zmx {
namespace {

constexpr size_t LINE_SIZE = 1024;
constexpr char PROGRAM_TAG[] = "vorlix";

bool console_muted = false;
bool thread_stamp = false;
bool time_stamp = false;
bool inside_line = false;  // The last text did not end in a line feed.

using Stamp = BoundedString<24>;

Stamp thread_prefix() {
  Stamp prefix;
  const kthread* thread = kthread_current();
  if (thread_stamp && !inside_line && thread != nullptr) prefix.Format("<%s> ", thread->name.c_str());
  return prefix;
}

Stamp date_prefix() {
  Stamp prefix;
  if (!time_stamp || inside_line) return prefix;

  const u32 seconds = time_of_day_s();
  tm now;
  gmtime_r(&seconds, &now);
  // `tm_year` counts from 1900 and `tm_mon` from 0, hence the additions. The result takes 20
  // characters of the 24.
  prefix.Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d ", TM_YEAR_BASE + now.tm_year, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  return prefix;
}

void write_to_console(const char* text) {
  const Stamp thread = thread_prefix();
  const Stamp date = date_prefix();
  // Must come after both prefixes, which test the old value. After "a", a following "b\n" gets no
  // stamp, but the text after that does.
  inside_line = !std::string_view(text).ends_with('\n');
  printf("%s%s%s", thread.c_str(), date.c_str(), text);
}

}  // namespace

void mlog_write(const char* tag, u32 level, const char* text) {
  syslog_send(tag, level, "%s", text);  // It sends nothing while it is closed.
  if (!console_muted) write_to_console(text);
}

int mlog_vprintf(const char* tag, u32 level, const char* format, va_list arguments) {
  char line[LINE_SIZE];
  const int length = vsnprintf(line, sizeof line, format, arguments);
  if (length < 0) {
    mlog_write(tag, SYSLOG_ERROR, "Could not format log-string\n");
    return -1;
  }

  // `vsnprintf` returns the full length wanted: 1023 still fits beside the terminator, 1024 does
  // not. The cut line is still written, after the error.
  const bool cut = static_cast<size_t>(length) >= sizeof line;
  if (cut) mlog_write(tag, SYSLOG_ERROR, "Could not allocate memory for log-message\n");
  // An empty text would print a bare stamp and mark the line as begun, so the next text would lose
  // its own.
  if (length != 0) mlog_write(tag, level, line);
  return cut ? -2 : 0;
}

void mlog_set_syslog_server(const char* address, u16 port) {
  syslog_set_server(inet_addr_host(address), port);
}

int mlog_syslog_on() {
  syslog_close();
  return syslog_open(PROGRAM_TAG);
}

void mlog_syslog_off() { syslog_close(); }
void mlog_console_on() { console_muted = false; }
void mlog_console_off() { console_muted = true; }
void mlog_timestamp_on() { time_stamp = true; }
void mlog_timestamp_off() { time_stamp = false; }
void mlog_threadstamp_on() { thread_stamp = true; }
void mlog_threadstamp_off() { thread_stamp = false; }

}  // namespace zmx
