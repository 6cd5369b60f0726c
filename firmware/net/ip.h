// IPv4 input and output, under the stack lock. Output never fragments and sends no options.
#pragma once

#include <optional>

#include "net/errors.h"
#include "net/ip_header.h"
#include "net/mbuf.h"

namespace zmx {

// The data begins at the IP header.
void ip_input(Packet m);

// Sends one buffer that begins with IP_HEADER_SIZE bytes of room. The length, the identification and a source
// of 0 are filled in here. `mh_if` counts only for multicast and for our own addresses.
NetError ip_output(Packet m, IpHeader header);

// The address that a packet for the destination would leave with, unless there is no route.
std::optional<in_addr> ip_source_for(in_addr destination);

// Leaves a received packet with a header of IP_HEADER_SIZE bytes.
void ip_stripoptions(mbuf& m);

// A packet for 127.0.0.0/8 is received at once, in the sending thread. While one of these exists, that waits
// until the outermost goes away, so that a protocol is not entered again from the middle of its own output.
class [[nodiscard]] LoopbackDelay : Pinned {
 public:
  LoopbackDelay();
  ~LoopbackDelay();
};

}  // namespace zmx
