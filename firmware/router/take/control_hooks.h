// What the router tells and asks the layer above it. Supplied by the control ports and by controller
// redundancy.
#pragma once

#include <span>

#include "router/take/route_types.h"

namespace zmx {

// Queue tallies on every port. Called under the crosspoint lock.
void takeUpdateAllPorts(std::span<const TSrcDest> destinations, u16 level_bits);
void lockUpdateAllPorts(std::span<const TSrcDest> destinations);

// `dump_port_traffic` for link 0 (port F1) or 1 (port F2).
void dump_flink_sent(u32 link, std::span<const u8> packet);
void dump_flink_received(u32 link, std::span<const u8> packet);

bool fc_auto_failover_enabled();
bool fc_request_take_control();

// `HwControl::Tick`, at every switching point, in the FPGA's interrupt thread.
void hw_control_tick(TSwitchReference reference, u32 frame_count);

// The router has its route table: marks the milestone and starts the decision on who is in control.
void set_boot_complete();

}  // namespace zmx
