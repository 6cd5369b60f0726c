// The secret behind TCP's initial sequence numbers and its SYN cookies, under the stack lock. A stranger who
// cannot work it out cannot guess the numbers of a connection that is not its own.
#pragma once

#include "base/sha256.h"
#include "net/address.h"

namespace zmx {

// Drawn when it is first needed; the same for as long as the board runs.
const Sha256::Digest& tcp_sequence_key();

// A keyed hash of a connection's two ends and of whatever else the caller adds, for one use named by `use`.
Sha256 tcp_keyed_hash(std::string_view use, const sockaddr& local, const sockaddr& foreign);

}  // namespace zmx
