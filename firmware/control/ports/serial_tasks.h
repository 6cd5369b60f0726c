// The two threads of each serial control port: "SER_IN" feeds the port's framer, "SER_OUT" writes its replies
// and tallies, or drops them while the partner drives the line.
#pragma once

#include "control/ports/packet_pool.h"

namespace zmx {

// The start-up step SER.
void serTasksInit();

// For `prot_out_alloc` and `prot_send`.
PacketBuffer& ser_out_alloc(PORT_ID port);
PacketBuffer* ser_out_try_alloc(PORT_ID port);  // Null when both of its buffers are on their way.
void ser_out_enqueue(PacketBuffer& message);

// While it is on, every port sends back what it receives and takes no commands.
void ser_echo_set(bool on);
bool ser_echo_get();

// For the console.
void ser_status_print();
void ser_out_stats_print();
void ser_out_stats_clear();

}  // namespace zmx
