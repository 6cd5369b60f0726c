// Where TCP segments come in: finds each one's connection, or makes one for a listener.
#pragma once

#include "net/mbuf.h"

namespace zmx {

// For IP, with the stack lock held. One buffer, whose data begins at the IP header.
void tcp_input(Packet m);

}  // namespace zmx
