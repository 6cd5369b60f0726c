// TCP's two clocks, for the network thread. Each takes the stack lock.
#pragma once

namespace zmx {

// Twice a second: retransmission, window probes, keep-alive and the end of TIME_WAIT.
void tcp_slowtimo();

// Ten times a second: sends the acknowledgements that were held back.
void tcp_fasttimo();

}  // namespace zmx
