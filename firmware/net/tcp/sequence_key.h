// The secret behind TCP's initial sequence numbers and its SYN cookies, under the stack lock. A stranger who
// cannot work it out cannot guess the numbers of a connection that is not its own.
#pragma once

#include <string_view>

#include "base/sha256.h"
#include "net/address.h"

namespace zmx {

// 1,024 s, some seventeen minutes: a whole number of cookie periods. Each takes in the times at which
// frames arrived during the last, so a key that a stranger guessed from the start's clocks is worth nothing
// for long.
inline constexpr u64 TCP_KEY_PERIOD_US = 1024'000'000;

// A keyed hash of a connection's two ends and of whatever else the caller adds, for one use named by `use`,
// with the key of the period that holds `time_us` (of `tb_now_us`); for one already past, the key of the
// period before the present one.
Sha256 tcp_keyed_hash(std::string_view use, const sockaddr& local, const sockaddr& foreign, u64 time_us);

}  // namespace zmx
