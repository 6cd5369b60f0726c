// Ties the core's sources, destinations and levels to the inputs, outputs and levels of one router, both
// ways. Filled while no protocol runs, and then only read. Numbers out of range are ignored, or unmapped.
#pragma once

#include <array>

#include "syscon/core_types.h"

namespace zmx {

inline constexpr u32 SC_MAX_MONITORS = 8;  // Of each kind.

// Means nothing until `Clear`.
class CRouterMap {
 public:
  static constexpr int NO_LEVEL = -1;

  // The lowest of the core's levels in the mask, or NO_LEVEL.
  static int LowestLevel(TLevel levels);

  void Clear();

  // The router's level is the lowest in the mask.
  void SetOutput(u32 dest, u32 level, u32 output, TLevel router_levels);
  void SetInput(u32 source, u32 level, u32 input, TLevel router_levels);

  // What is unmapped is SC_NONE, on no level.
  TSrcDest GetInput(u32 source, u32 level) const { return Find(inputs_, source, level).number; }
  TSrcDest GetOutput(u32 dest, u32 level) const { return Find(outputs_, dest, level).number; }
  TLevel GetOutputLevel(u32 dest, u32 level) const { return Find(outputs_, dest, level).level; }
  TSrcDest GetSourceOfInput(u32 input, u32 router_level) const {
    return Find(sources_, input, router_level).number;
  }
  TSrcDest GetDestOfOutput(u32 output, u32 router_level) const {
    return Find(dests_, output, router_level).number;
  }
  TLevel GetDestLevel(u32 output, u32 router_level) const { return Find(dests_, output, router_level).level; }

  // Monitors of both kinds are destinations: the ones that show a chosen output, or a chosen input.
  void SetInputMonitor(u32 index, TSrcDest dest);
  void SetOutputMonitor(u32 index, TSrcDest dest);
  TSrcDest GetInputMonitor(u32 index) const {
    return index < SC_MAX_MONITORS ? input_monitors_[index] : SC_NONE;
  }
  TSrcDest GetOutputMonitor(u32 index) const {
    return index < SC_MAX_MONITORS ? output_monitors_[index] : SC_NONE;
  }
  bool IsOutputMonitor(u32 number) const;

 private:
  static_assert(SC_MAX_SOURCES == SC_MAX_DESTS, "One kind of table serves both.");

  // What a number and a level are on the other side.
  struct Counterpart {
    TSrcDest number;
    TLevel level;
  };
  using Table = std::array<std::array<Counterpart, SC_MAX_LEVELS>, SC_MAX_DESTS>;
  static constexpr Counterpart UNMAPPED{SC_NONE, 0};

  static Counterpart Find(const Table& table, u32 number, u32 level) {
    return number < SC_MAX_DESTS && level < SC_MAX_LEVELS ? table[number][level] : UNMAPPED;
  }
  static void Tie(Table& to_router, Table& to_core, u32 number, u32 level, u32 physical,
                  TLevel router_levels);

  Table inputs_{};
  Table outputs_{};
  Table sources_{};
  Table dests_{};
  std::array<TSrcDest, SC_MAX_MONITORS> input_monitors_{};
  std::array<TSrcDest, SC_MAX_MONITORS> output_monitors_{};
};

}  // namespace zmx
