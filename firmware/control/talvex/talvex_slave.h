// The Talvex protocol as a slave. A take or a lock that is accepted gets no reply: its tally goes to every
// port, the asking one included. It keeps nothing between lines.
#pragma once

#include "control/ports/pcb.h"

namespace zmx {

// Makes it the port's protocol.
void tlvx_ops_init(PCB& pcb);

}  // namespace zmx
