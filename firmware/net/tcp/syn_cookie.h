// SYN cookies (RFC 4987): a listener that has no room for another handshake answers a SYN without keeping a
// record of it. The sequence number of its answer carries a keyed hash of the two ends, the peer's number,
// a coarse clock and the segment size, so that the peer's final ACK proves all of them. Under the stack lock.
#pragma once

#include <optional>

#include "net/mbuf.h"
#include "net/tcp/connection.h"
#include "net/tcp/header.h"

namespace zmx {

// Answers the SYN, in the SYN's own buffer.
void tcp_answer_with_cookie(tcpcb& listener, const TcpHeader& syn, Packet m);

// For an ACK that reaches a listener: the segment size that its cookie was made with, when it is ours, at
// most two minutes old, and the listener has answered a SYN with a cookie as lately. A listener that has had
// no need of cookies takes none, so that a blind guess needs a flood of SYNs first.
std::optional<u16> tcp_check_cookie(const tcpcb& listener, const TcpHeader& ack);

}  // namespace zmx
