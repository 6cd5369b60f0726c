#include "syscon/config/router_map.h"

#include <algorithm>
#include <bit>

namespace zmx {

int CRouterMap::LowestLevel(TLevel levels) {
  return (levels & SC_ALL_LEVELS) != 0 ? std::countr_zero(levels) : NO_LEVEL;
}

void CRouterMap::Clear() {
  for (Table* table : {&inputs_, &outputs_, &sources_, &dests_})
    for (auto& levels : *table) levels.fill(UNMAPPED);
  input_monitors_.fill(SC_NONE);
  output_monitors_.fill(SC_NONE);
}

void CRouterMap::SetOutput(u32 dest, u32 level, u32 output, TLevel router_levels) {
  Tie(outputs_, dests_, dest, level, output, router_levels);
}

void CRouterMap::SetInput(u32 source, u32 level, u32 input, TLevel router_levels) {
  Tie(inputs_, sources_, source, level, input, router_levels);
}

void CRouterMap::Tie(Table& to_router, Table& to_core, u32 number, u32 level, u32 physical,
                     TLevel router_levels) {
  const int router_level = LowestLevel(router_levels);
  if (number >= SC_MAX_DESTS || level >= SC_MAX_LEVELS || physical >= SC_MAX_DESTS ||
      router_level == NO_LEVEL)
    return;
  to_router[number][level] = {static_cast<TSrcDest>(physical), static_cast<TLevel>(1 << router_level)};
  to_core[physical][static_cast<u32>(router_level)] = {static_cast<TSrcDest>(number),
                                                       static_cast<TLevel>(1 << level)};
}

void CRouterMap::SetInputMonitor(u32 index, TSrcDest dest) {
  if (index < SC_MAX_MONITORS) input_monitors_[index] = dest;
}

void CRouterMap::SetOutputMonitor(u32 index, TSrcDest dest) {
  if (index < SC_MAX_MONITORS) output_monitors_[index] = dest;
}

bool CRouterMap::IsOutputMonitor(u32 number) const {
  return number < SC_MAX_DESTS && std::ranges::count(output_monitors_, number) > 0;
}

}  // namespace zmx
