// The TCP control ports. Each serves one client at a time, the newest, whether this controller is in control
// or not. "ETH_IN" owns the sockets and feeds the framer; "ETH_OUT" sends replies and tallies.
#pragma once

#include "control/ports/packet_pool.h"

namespace zmx {

// E1 listens on 3737.
inline constexpr u16 CONTROL_TCP_PORT_BASE = 3721;
constexpr u16 tcp_port_of(PORT_ID port) { return CONTROL_TCP_PORT_BASE + port; }

// The start-up step ETH.
void ethInit();

// For `prot_out_alloc` and `prot_send`.
PacketBuffer& eth_out_alloc(PORT_ID port);
void eth_out_enqueue(PacketBuffer& message);

}  // namespace zmx
