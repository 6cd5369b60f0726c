// A record of everything written to the console, kept in the clock chip's memory so that the run before a
// restart can be read afterwards. Recording works in any context; the rest is the console thread's.
#pragma once

namespace zmx {

// Takes what the chip holds as the previous log, and starts recording.
void console_log_init();

// The console's pre-write hook.
void console_log_putc(const char* buffer, int length);

void console_log_show_previous();
void console_log_show_current();
void console_log_clear();
void console_log_enable(bool enable);

}  // namespace zmx
