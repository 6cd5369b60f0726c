// The management lines of the two uplink PHYs, driven bit by bit. Only the thread "bcm" reads them.
#pragma once

#include <optional>

#include "arch/types.h"

namespace zmx {

inline constexpr u32 PHY_COUNT = 2;

void phy_lines_init();

// Nothing, and a message, when the PHY does not answer.
std::optional<u16> mii_read(u32 phy, u32 reg);

}  // namespace zmx
