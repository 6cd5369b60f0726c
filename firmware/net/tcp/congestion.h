// How fast a connection may send: slow start and congestion avoidance, fast retransmission, and the estimate
// of the round trip from which its time-outs come.
#pragma once

#include "net/tcp/connection.h"

namespace zmx {

inline constexpr int TCP_MAX_BACKOFFS = 12;

void tcp_congestion_init(tcpcb& tp);

// The segment that was being timed has been acknowledged.
void tcp_update_round_trip(tcpcb& tp);

// The retransmission timer has run out: waits longer next time, and starts slowly again.
void tcp_back_off(tcpcb& tp);

// Starts the persist timer, for longer each time.
void tcp_setpersist(tcpcb& tp);

// For each acknowledgement of something new.
void tcp_open_congestion_window(tcpcb& tp);

// For each that only repeats the last while data is outstanding: a later segment has overtaken a lost one.
void tcp_duplicate_ack(tcpcb& tp);

}  // namespace zmx
