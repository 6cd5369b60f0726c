// ICMP, which here only answers ping. No errors are sent, and those that arrive are dropped.
#pragma once

#include "net/mbuf.h"

namespace zmx {

// For IP, with the stack lock held. The data begins at the IP header.
void icmp_input(Packet m);

}  // namespace zmx
