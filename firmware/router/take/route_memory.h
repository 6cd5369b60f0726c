// ZMX_NV, the table in battery SRAM in which the routes survive a power cut. Only the route store uses it,
// under its mutex; the check runs before there is one.
#pragma once

#include "router/take/route_types.h"

namespace zmx {

// Upgrades an older layout, and resets a table whose upgrade was interrupted.
void zmx_nv_check();

// The video and the redundancy level.
u16 route_memory_read(TSrcDest destination, TLevelIdx level);
void route_memory_write(TSrcDest destination, TLevelIdx level, u16 value);

}  // namespace zmx
