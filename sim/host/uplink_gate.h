// Decides what the loopback uplink lets out of the frame, and moves the host's privileged ports. Only
// packets for the host's own address pass, so nothing that the firmware sends can leave the machine.
#pragma once

#include <set>

#include "sim/peers/packets.h"

namespace sim {

// Where a port is found on the host: those that only a privileged program may open are moved up.
inline constexpr u16 FIRST_UNPRIVILEGED_PORT = 1024;
inline constexpr u16 LOW_PORT_OFFSET = 10000;
constexpr u16 host_port(u16 port) {
  return port < FIRST_UNPRIVILEGED_PORT ? static_cast<u16>(port + LOW_PORT_OFFSET) : port;
}

class UplinkGate {
 public:
  // The frame as the host's side is to see it; empty when it must be dropped.
  Bytes Outward(ByteView frame);

  // The frame as the controllers are to see it.
  Bytes Inward(ByteView frame) const;

 private:
  // By protocol, the controller's end, and the port on the host.
  std::set<std::tuple<u8, Endpoint, u16>> moved_;
};

// The data port that a frame announces, if it carries an FTP server's reply 227.
std::optional<Endpoint> announced_passive_port(ByteView frame);

}  // namespace sim
