// The driver of the three fast-Ethernet units. The controllers receive into and send from the packet buffers
// themselves. Each unit has an interrupt thread and a mutex for its rings, and never takes the stack lock.
#pragma once

#include "net/ethernet.h"
#include "net/mfe/mii.h"

namespace zmx {

// In place of an interrupt source: the unit's own.
inline constexpr int MFE_USUAL_SOURCE = -1;

// Starts a unit, with the address that the boot environment has for it. Null, after a line on the console,
// when there is no such address or too few buffers. Without a bus the link is never reported up.
ether_softc* mfe_init_clock(u32 unit, int source, int level, MIIMBus* bus, u32 phy_address);

}  // namespace zmx
