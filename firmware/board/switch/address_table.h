// The address that the switch chips have learnt on each card port. The thread "bcm" renews the snapshot; any
// thread may look into it, and never waits for the chips.
#pragma once

#include "board/switch/port_map.h"

namespace zmx {

// Least significant byte first, as the chips deliver it.
using LearntMac = std::array<u8, 6>;
using ChipAddresses = std::array<std::optional<LearntMac>, SWITCH_CARD_PORT_COUNT>;

inline constexpr u32 MAX_SEARCH_RESULTS = 65535;

// Searches a chip's table for the addresses on these ports. Nothing when a read fails or the search does
// not end.
std::optional<ChipAddresses> switch_search_addresses(u32 chip, u32 ports,
                                                     u32 max_results = MAX_SEARCH_RESULTS);

void switch_store_snapshot(u32 chip, const ChipAddresses& addresses);
ChipAddresses switch_snapshot(u32 chip);

}  // namespace zmx
