// The back end of the system log: it takes a line and writes it to the syslog server, the console or both.
// Any thread may write, without a lock; only the console changes the switches.
#pragma once

#include "report/syslog.h"

namespace zmx {

// The tag may be null. The text is never taken as a format.
void mlog_write(const char* tag, u32 level, const char* text);

// 0; -1 when the text could not be formatted; -2 when it was cut to 1023 characters.
[[gnu::format(printf, 3, 0)]] int mlog_vprintf(const char* tag, u32 level, const char* format,
                                               va_list arguments);

// Port 0 keeps the port, and address 0.0.0.0 keeps the server.
void mlog_set_syslog_server(const char* address, u16 port);

// 0, or -1 while no server is set.
int mlog_syslog_on();
void mlog_syslog_off();

// The console is on at first. The stamps go before its lines only.
void mlog_console_on();
void mlog_console_off();
void mlog_timestamp_on();
void mlog_timestamp_off();
void mlog_threadstamp_on();
void mlog_threadstamp_off();

}  // namespace zmx
