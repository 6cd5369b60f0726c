// Half-open connections from a stranger on the rear uplink: SYNs from addresses that nobody answers for,
// spread over the listeners of a controller.
#pragma once

#include <vector>

#include "sim/peers/host.h"
#include "tests/support/frame.h"

namespace zmx::test {

// Each is a host that the card asks for, in vain, in order to answer: more of them than it has buffers free,
// or room in its table to ask for, and on every network, as the card answers each through the network that
// holds its address. None is a host of the tests (60 to 99) or a controller.
inline constexpr int FORGED_HOSTS = 150;  // On each network.

inline sim::IpAddress forged_address(int n) {
  const int k = n % (FORGED_HOSTS * static_cast<int>(sim::NETWORK_COUNT));
  const int host = k / static_cast<int>(sim::NETWORK_COUNT);
  return sim::address_on(static_cast<sim::Network>(k % sim::NETWORK_COUNT),
                         static_cast<u8>(host < 100 ? 100 + host : 2 + (host - 100)));
}

inline const std::vector<u16> SLAVE_LISTENERS = {3737, 3738, 23, 21};
inline const std::vector<u16> MASTER_LISTENERS = {3737, 3738, 23, 21, 25, 4000, 4001, 4002, 4003, 2000};

// The `n`th of a flood, to the top controller, from the stranger's own port `from_port`.
inline void send_forged_syn(Frame& frame, const std::vector<u16>& listeners, int n, u16 from_port) {
  const sim::Endpoint forged = {forged_address(n), from_port};
  const sim::Endpoint listener = {sim::controller_address(Slot::TOP), listeners[n % listeners.size()]};
  frame.host().SendIp(sim::TcpSegment{
      .from = forged, .to = listener, .sequence = static_cast<u32>(n), .flags = sim::TcpSegment::SYN}
                          .Encode());
}

}  // namespace zmx::test
