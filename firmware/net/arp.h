// ARP. A request is never repeated: it expires within a second, with the one packet that it holds, and the
// next packet asks again. The table is under the ARP lock, which these calls take themselves.
//
// Each entry belongs to the unit whose subnet holds its address, and is learnt only from what arrives there:
// a host on the rear uplink that names itself by an address of the network between the controllers moves
// no entry of that network.
#pragma once

#include <optional>

#include "net/ethernet.h"

namespace zmx {

// The next hop's address, if it is known. Otherwise it may take the packet, to send it when the answer comes.
std::optional<MacAddress> arpresolve(Packet& m, in_addr next_hop);

// The data begins behind the Ethernet header.
void arp_input(Packet m);

// Without a free buffer they send nothing.
void arp_request(in_addr target, ether_softc& unit);
void arp_reply(ether_softc& unit, const MacAddress& to, const MacAddress& target_mac, in_addr target);

// Twice a second.
void arp_slowtimo();

}  // namespace zmx
