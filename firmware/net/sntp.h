// Asks an SNTP server for the time: one request and one reply, with no correction for the round trip.
#pragma once

#include <optional>
#include <span>

#include "kernel/time_of_day.h"
#include "net/address.h"

namespace zmx {

inline constexpr u16 SNTP_PORT = 123;

// 0, or -1 when that server gave no usable reply within a second. It does not set the clock. For threads.
int sntp_get_time(timeval* now, const sockaddr& server);

// The reply's transmit timestamp, unless the reply is short or has none.
std::optional<timeval> sntp_parse_reply(std::span<const u8> reply);

}  // namespace zmx
