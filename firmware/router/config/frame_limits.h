// The size of the largest router.
#pragma once

#include "board/card_slots.h"

namespace zmx {

inline constexpr u32 MAX_ZMX_FRAMES = 2;
inline constexpr u32 MAX_ZMX_TOTAL_INPUTS = 1152;
inline constexpr u32 MAX_ZMX_TOTAL_OUTPUTS = 1728;
inline constexpr u32 MAX_ZMX_MONITOR_DESTS = 16;
inline constexpr u32 MAX_ZMX_TOTAL_DESTS = MAX_ZMX_TOTAL_OUTPUTS + MAX_ZMX_MONITOR_DESTS;
inline constexpr u32 MAX_ZMX_MONITORS = 8;  // Of each kind.
inline constexpr u32 MAX_ZMX_TIMING_PLANES = 4;

// Of one frame.
inline constexpr u32 MAX_ZMX_CARDS = 72;
inline constexpr u32 MAX_ZMX_OUTPUT_CARDS = 32;
inline constexpr u32 MAX_ZMX_XPT_IDS = 3;  // A pair of crosspoint cards shares one number in the route map.
inline constexpr u32 MAX_ZMX_FLINK_ADDRESSES = 113;

// Of one card.
inline constexpr u32 MAX_ZMX_CARD_OUTPUTS = 36;
inline constexpr u32 MAX_ZMX_XPT_INPUTS = 576;

}  // namespace zmx
