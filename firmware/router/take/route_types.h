// The numbers in which the router speaks of routes. Sources and destinations count from 0.
#pragma once

#include <optional>

#include "router/config/frame_limits.h"

namespace zmx {

using TSrcDest = u16;

inline constexpr TSrcDest NO_SOURCE = 0xFFFF;
inline constexpr u32 MAX_DESTS = MAX_ZMX_TOTAL_DESTS;

// The levels of the route store. The "source" of the second is a RedundancyMode, that of the third 0 or 1.
enum TLevelIdx : u8 { LEVEL_VIDEO, LEVEL_REDUNDANCY, LEVEL_LOCK };
inline constexpr u32 MAX_LEVS = 3;
inline constexpr TLevelIdx ALL_LEVELS[MAX_LEVS] = {LEVEL_VIDEO, LEVEL_REDUNDANCY, LEVEL_LOCK};

// The levels of a take, an interrogation or a tally.
inline constexpr u16 LEVEL_BIT_VIDEO = 1 << LEVEL_VIDEO;
inline constexpr u16 LEVEL_BIT_REDUNDANCY = 1 << LEVEL_REDUNDANCY;

// Video counts before redundancy.
constexpr std::optional<TLevelIdx> level_of(u16 level_bits) {
  if ((level_bits & LEVEL_BIT_VIDEO) != 0) return LEVEL_VIDEO;
  if ((level_bits & LEVEL_BIT_REDUNDANCY) != 0) return LEVEL_REDUNDANCY;
  return std::nullopt;
}
constexpr u16 level_bit(TLevelIdx level) { return static_cast<u16>(1 << level); }

// Which crosspoint path feeds an output. In shadow both paths are set up and the main one is selected.
enum RedundancyMode : u16 {
  MODE_MAN_MAIN,
  MODE_MAN_RED,
  MODE_MAN_SHADOW,
  MODE_AUTO_MAIN,
  MODE_AUTO_RED,
  MODE_AUTO_SHADOW,
};
inline constexpr u16 MAX_REDUNDANCY_MODE = MODE_AUTO_SHADOW;

constexpr bool is_redundant_mode(u16 mode) { return mode == MODE_MAN_RED || mode == MODE_AUTO_RED; }
constexpr bool is_shadow_mode(u16 mode) { return mode == MODE_MAN_SHADOW || mode == MODE_AUTO_SHADOW; }
constexpr bool is_automatic_mode(u16 mode) { return mode >= MODE_AUTO_MAIN && mode <= MODE_AUTO_SHADOW; }

constexpr bool is_valid_value(TLevelIdx level, u16 value) {
  return level != LEVEL_REDUNDANCY || value <= MAX_REDUNDANCY_MODE;
}

// The two video references. They are named for their field rates: frames come at half that.
enum TSwitchReference : u8 { REFERENCE_50HZ, REFERENCE_60HZ };
inline constexpr u32 SWITCHING_REFS = 2;

// A reference's frame count runs from 0 to one below this.
constexpr u32 frames_per_second(TSwitchReference reference) { return reference == REFERENCE_50HZ ? 25 : 30; }

}  // namespace zmx
