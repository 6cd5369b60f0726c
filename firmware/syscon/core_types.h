// The numbers in which the system-controller core speaks of routes. All count from 0.
#pragma once

#include <string_view>

#include "router/take/route_types.h"

namespace zmx {

inline constexpr u32 SC_MAX_SOURCES = 1732;
inline constexpr u32 SC_MAX_DESTS = 1732;
inline constexpr u32 SC_MAX_LEVELS = 8;

// No source, destination, input or output. The router has a different value for it.
inline constexpr TSrcDest SC_NONE = 9999;

// Bit n is level n.
using TLevel = u16;
inline constexpr TLevel SC_ALL_LEVELS = (1 << SC_MAX_LEVELS) - 1;

constexpr TLevel level_bit(u32 level) { return static_cast<TLevel>(1u << level); }
constexpr bool has_level(TLevel levels, u32 level) { return (levels >> level & 1) != 0; }

// Those of the core's levels in the mask for which `wanted(level)` holds.
template <typename Predicate>
constexpr TLevel levels_where(TLevel levels, Predicate wanted) {
  TLevel kept = 0;
  for (u32 level = 0; level < SC_MAX_LEVELS; ++level)
    if (has_level(levels, level) && wanted(level)) kept |= level_bit(level);
  return kept;
}

// What a table can hold: a source or none, on a destination and at least one level.
constexpr bool is_storable_route(TSrcDest source, TSrcDest dest, TLevel levels) {
  return (source < SC_MAX_SOURCES || source == SC_NONE) && dest < SC_MAX_DESTS && levels != 0;
}

enum TDestLock : u8 { DEST_UNLOCKED, DEST_LOCKED };

// The letter of each level. Those beyond the mask's sixteen bits are accepted and stand for nothing.
inline constexpr std::string_view LEVEL_LETTERS = "VABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The first character that is no level's letter ends the mask.
constexpr TLevel levels_from_letters(std::string_view letters) {
  u32 levels = 0;
  for (const char letter : letters) {
    const size_t level = LEVEL_LETTERS.find(letter);
    if (level == std::string_view::npos) break;
    levels |= 1u << level;
  }
  return static_cast<TLevel>(levels);
}

}  // namespace zmx
