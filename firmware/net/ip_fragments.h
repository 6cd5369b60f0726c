// Puts fragmented datagrams together. Only the network thread comes here, so it needs no lock.
#pragma once

#include "net/ip_header.h"
#include "net/mbuf.h"

namespace zmx {

// Keeps or drops the fragment, whose data begins at its header. The one that completes a datagram gets it
// back as a chain that begins with a header for the whole.
Packet ip_reassemble(Packet fragment, const IpHeader& header);

// Twice a second. It gives up on a datagram ten seconds after its first fragment.
void ip_slowtimo();

}  // namespace zmx
