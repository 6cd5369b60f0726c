// The Tlink protocol as a slave: it speaks only when asked, one frame for a request. All four link ports
// share one state, without a lock; each handles its requests in its own thread.
#pragma once

#include "control/ports/pcb.h"

namespace zmx {

// Makes it the port's protocol. The first call reads the link address.
void tlink_ops_init(PCB& pcb);

// The address that this controller accepts. It answers with the frame's, in which bit 0 is clear.
u8 tlink_controller_address();

// Whether a poll has been answered since this controller last took control.
bool tlink_slave_active();
void tlink_slave_reset();

}  // namespace zmx
