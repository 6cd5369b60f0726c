// Half-open connections from a stranger on the rear uplink: SYNs from addresses that nobody answers for,
// spread over the listeners of a controller.
#pragma once

#include <vector>

#include "sim/peers/host.h"
#include "tests/support/frame.h"

namespace zmx::test {

inline constexpr int FORGED_ADDRESSES = 40;

inline const std::vector<u16> SLAVE_LISTENERS = {3737, 3738, 23, 21};
inline const std::vector<u16> MASTER_LISTENERS = {3737, 3738, 23, 21, 25, 4000, 4001, 4002, 4003, 2000};

// The `n`th of a flood, to the top controller, from the stranger's own port `from_port`.
inline void send_forged_syn(Frame& frame, const std::vector<u16>& listeners, int n, u16 from_port) {
  const sim::Endpoint forged = {
      sim::address_on(sim::BACKPLANE_B, static_cast<u8>(100 + n % FORGED_ADDRESSES)), from_port};
  const sim::Endpoint listener = {sim::controller_address(Slot::TOP), listeners[n % listeners.size()]};
  frame.host().SendIp(sim::TcpSegment{
      .from = forged, .to = listener, .sequence = static_cast<u32>(n), .flags = sim::TcpSegment::SYN}
                          .Encode());
}

}  // namespace zmx::test
