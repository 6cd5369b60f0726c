// Decides what the loopback uplink lets out of the frame, and moves the host's privileged ports. Only
// packets for the host's own address pass, so nothing that the firmware sends can leave the machine.
#pragma once

#include <set>

#include "sim/peers/packets.h"

namespace sim {

// Where a port is found on the host: those below 1024 have 10000 added.
constexpr u16 host_port(u16 port) { return port < 1024 ? static_cast<u16>(port + 10000) : port; }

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
