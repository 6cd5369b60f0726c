// Hex dumps of a port's traffic, for diagnosis in the field. The console sets the switches; they are read
// without a lock. The pipe and the TCP ports have none.
#pragma once

#include <span>

#include "control/ports/port_ids.h"

namespace zmx {

enum class Traffic { OUT, IN };

void dump_port_traffic_set(bool on, u32 port);
bool dump_port_traffic_get(u32 port);

// Prints nothing while the port's switch is off.
void dump_port_traffic(Traffic direction, u32 port, std::span<const u8> data);

// The lines of such a dump by themselves: offset, 16 bytes in hex, and the same as characters.
void dump_bytes(std::span<const u8> data);

}  // namespace zmx
