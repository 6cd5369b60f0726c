// The three networks of the frame, and who has which address on them.
#pragma once

#include "sim/board/controller.h"

namespace sim {

// An IPv4 address as a number: 10.10.0.201 is 0x0A0A00C9.
using IpAddress = u32;
constexpr IpAddress ip_address(u8 a, u8 b, u8 c, u8 d) {
  return u32{a} << 24 | u32{b} << 16 | u32{c} << 8 | d;
}

// Each is also the number of the Ethernet unit that is wired to it.
enum Network : unsigned { BACKPLANE_B = 0, BETWEEN_CONTROLLERS = 1, BACKPLANE_A = 2 };
inline constexpr unsigned NETWORK_COUNT = 3;
inline constexpr IpAddress NETMASK = 0xFFFFFF00;

constexpr IpAddress address_on(Network network, u8 host) {
  return ip_address(10, 10, static_cast<u8>(network), host);
}
constexpr IpAddress controller_address(Slot slot, Network network = BACKPLANE_B) {
  return address_on(network, slot == Slot::TOP ? 201 : 202);
}

// The machine that runs the simulator, behind the rear uplink.
inline constexpr IpAddress HOST_ADDRESS = address_on(BACKPLANE_B, 250);

}  // namespace sim
