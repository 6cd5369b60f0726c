// The syslog client: each message is one datagram in the format of RFC 3164, sent in the caller's thread and
// never repeated. Its mutex is taken before the network stack's lock.
#pragma once

#include <cstdarg>

#include "base/bounded_string.h"
#include "net/address.h"

namespace zmx {

inline constexpr u16 SYSLOG_DEFAULT_PORT = 514;

// A priority is a level plus a facility; without a facility it is the user's.
inline constexpr u32 SYSLOG_ERROR = 3;
inline constexpr u32 SYSLOG_DEBUG = 7;

// Port 0 keeps the port. Without an address the server stays as it was.
void syslog_set_server(in_addr address, u16 port);

// 0, or -1 while no server is set. The tag must last for good.
int syslog_open(const char* tag);
void syslog_close();

// A tag, which may be null, replaces the one given at opening. "%m" is dropped from the format.
[[gnu::format(printf, 3, 4)]] void syslog_send(const char* tag, u32 priority, const char* format, ...);
[[gnu::format(printf, 3, 0)]] void syslog_vsend(const char* tag, u32 priority, const char* format,
                                                va_list arguments);

// The time since start, dressed as a date: months of 30 days, counted from day 0 of January.
BoundedString<15> syslog_time_stamp(u64 uptime_s);

}  // namespace zmx
