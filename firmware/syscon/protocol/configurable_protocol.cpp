#include "syscon/protocol/configurable_protocol.h"

#include <utility>

#include "syscon/protocol/protocol_manager.h"

namespace zmx {
namespace {

constexpr TSrcDest OUT_OF_RANGE = 0xFFFF;

// It must not wrap round onto a real number, nor land on "none".
TSrcDest shifted(TSrcDest number, s64 offset, TSrcDest otherwise) {
  const s64 result = number + offset;
  return std::in_range<TSrcDest>(result) && result != SC_NONE ? static_cast<TSrcDest>(result) : otherwise;
}

}  // namespace

void CrosspointGroups::Add(TSrcDest source, TSrcDest destination, TLevel levels) {
  if (destination == SC_NONE || levels == 0) return;
  if (size_ > 0 && groups_[0].source == source && groups_[0].destination == destination) {
    groups_[0].levels |= levels;
  } else {
    groups_[size_++] = {source, destination, levels};
  }
}

void CConfigurableProtocol::Init(CProtocolManager* manager) {
  SetDestRange(0, 0, SC_ALL_LEVELS);
  SetControlling(false, 0);
  SetOffsets(0, 0);
  PeriodicRefresh = PeriodicPoll = {};
  AllowUpdatesAsTakes = RefreshOnConnection = ProtocolCustom = AllowNoSource = false;
  poll_cursor_ = 0;
  map_ = nullptr;
  CProtocol::Init(manager);
}

void CConfigurableProtocol::SetDestRange(u16 start, u16 end, TLevel levels) {
  ValidDestStart = start != 0 ? start - 1 : 0;
  ValidDestEnd = (end != 0 ? end : SC_MAX_DESTS) - 1;
  ValidLevels = levels;
}

void CConfigurableProtocol::SetControlling(bool controlling, TLevel levels) {
  ControllingProtocol = controlling;
  ControllingLevels = levels;
}

void CConfigurableProtocol::SetOffsets(s32 source_offset, s32 destination_offset) {
  SourceOffset = source_offset;
  DestinationOffset = destination_offset;
}

bool CConfigurableProtocol::IsValidDestLevel(TSrcDest dest, u32 level) const {
  return IsValidDest(dest) && has_level(ValidLevels, level);
}

bool CConfigurableProtocol::IsControllingLevel(TSrcDest /*dest*/, u32 level) const {
  return ControllingProtocol && has_level(ControllingLevels, level);
}

bool CConfigurableProtocol::AllowUpdateAsTake(TSrcDest dest, u32 level) const {
  return AllowUpdatesAsTakes && IsValidDestLevel(dest, level);
}

TSrcDest CConfigurableProtocol::MapDestIn(TSrcDest dest) const {
  return shifted(dest, DestinationOffset, OUT_OF_RANGE);
}

TSrcDest CConfigurableProtocol::MapDestOut(TSrcDest dest) const {
  return shifted(dest, -s64{DestinationOffset}, SC_NONE);
}

TSrcDest CConfigurableProtocol::MapSourceIn(TSrcDest source) const {
  return source == SC_NONE ? SC_NONE : shifted(source, SourceOffset, OUT_OF_RANGE);
}

TSrcDest CConfigurableProtocol::MapSourceOut(TSrcDest source) const {
  return source == SC_NONE ? SC_NONE : shifted(source, -s64{SourceOffset}, SC_NONE);
}

TSrcDest CConfigurableProtocol::NextPollDest() {
  return std::exchange(poll_cursor_, poll_cursor_ >= ValidDestEnd ? ValidDestStart : poll_cursor_ + 1);
}

// The "source" of an output monitor is the destination that it shows.
TSrcDest CConfigurableProtocol::InputFor(TSrcDest source, TSrcDest dest, u32 level) const {
  return map_->IsOutputMonitor(dest) ? map_->GetOutput(source, level) : map_->GetInput(source, level);
}

CrosspointGroups CConfigurableProtocol::RouterToXpts(TSrcDest input, TSrcDest output,
                                                     TLevel router_levels) const {
  CrosspointGroups groups;
  if (map_ == nullptr) {
    if (input != SC_NONE) groups.Add(MapSourceIn(input), MapDestIn(output), router_levels);
    return groups;
  }
  for (u32 router_level = 0; router_level < SC_MAX_LEVELS; ++router_level) {
    const TSrcDest dest = map_->GetDestOfOutput(output, router_level);
    const TLevel levels = map_->GetDestLevel(output, router_level);
    if (!has_level(router_levels, router_level) || dest == SC_NONE || levels == 0) continue;
    const TSrcDest source = map_->IsOutputMonitor(dest) ? map_->GetDestOfOutput(input, router_level)
                                                        : map_->GetSourceOfInput(input, router_level);
    // It must lead back to this input, which an unmapped one does only when there is none.
    if (InputFor(source, dest, CRouterMap::LowestLevel(levels)) == input) groups.Add(source, dest, levels);
  }
  return groups;
}

CrosspointGroups CConfigurableProtocol::RouterToDests(TSrcDest output, TLevel router_levels) const {
  CrosspointGroups groups;
  if (map_ == nullptr) groups.Add(SC_NONE, MapDestIn(output), router_levels);
  for (u32 level = 0; map_ != nullptr && level < SC_MAX_LEVELS; ++level)
    if (has_level(router_levels, level))
      groups.Add(SC_NONE, map_->GetDestOfOutput(output, level), map_->GetDestLevel(output, level));
  return groups;
}

CrosspointGroups CConfigurableProtocol::XptToRouter(TSrcDest source, TSrcDest dest, TLevel levels) const {
  CrosspointGroups groups;
  if (map_ == nullptr && MapSourceOut(source) != SC_NONE)
    groups.Add(MapSourceOut(source), MapDestOut(dest), levels);
  for (u32 level = 0; map_ != nullptr && level < SC_MAX_LEVELS; ++level) {
    const TSrcDest input = InputFor(source, dest, level);
    if (has_level(levels, level) && input != SC_NONE)
      groups.Add(input, map_->GetOutput(dest, level), map_->GetOutputLevel(dest, level));
  }
  return groups;
}

CrosspointGroups CConfigurableProtocol::DestToRouter(TSrcDest dest, TLevel levels) const {
  CrosspointGroups groups;
  if (map_ == nullptr) groups.Add(SC_NONE, MapDestOut(dest), levels);
  for (u32 level = 0; map_ != nullptr && level < SC_MAX_LEVELS; ++level)
    if (has_level(levels, level))
      groups.Add(SC_NONE, map_->GetOutput(dest, level), map_->GetOutputLevel(dest, level));
  return groups;
}

CNameTable& CConfigurableProtocol::NameSet(bool display_set) const {
  return display_set ? *manager()->names().GetDisplayNames() : *manager()->names().GetSystemNames();
}

TSrcDest CConfigurableProtocol::MapIndexIn(NameType type, TSrcDest index) const {
  if (type == NAME_SOURCE) return MapSourceIn(index);
  if (type == NAME_DESTINATION) return MapDestIn(index);
  return type == NAME_LEVEL ? index : SC_NONE;
}

std::optional<ScName> CConfigurableProtocol::ReadName(NameType type, bool display_set, TSrcDest index) const {
  const char* const name = NameSet(display_set).GetName(type, MapIndexIn(type, index));
  return name != nullptr ? std::optional(ScName(name)) : std::nullopt;
}

bool CConfigurableProtocol::WriteName(NameType type, bool display_set, TSrcDest index, const char* name) {
  return NameSet(display_set).SetName(type, MapIndexIn(type, index), name);
}

}  // namespace zmx
