// What TCP sends. Each segment is one packet buffer, copied once out of the send ring.
#pragma once

#include "net/tcp/connection.h"

namespace zmx {

// Sends whatever is due and worth a segment, which may be nothing. With `probe` it sends one byte even into a
// closed window. It never frees the block.
NetError tcp_output(tcpcb& tp, bool probe = false);

// A segment without text, outside the connection's flow.
void tcp_send_control(tcpcb& tp, u8 flags, Sequence sequence);

// Answers a segment with a reset, in its own buffer, whose data is its text. A reset gets no answer.
void tcp_refuse(const TcpHeader& refused, Packet text, u16 window = 0);

// A segment outside any connection, in the buffer of the one that it answers.
void tcp_respond(const TcpHeader& reply, Packet m);

}  // namespace zmx
