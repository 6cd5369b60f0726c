// The router's checks on a take, before the multimaster router gets it.
#include "kernel/profile.h"
#include "kernel/trace.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/flink/packet.h"
#include "router/take/monitor_route.h"

namespace zmx {

// level_bits carries the wanted levels in and the level taken out, or 0 if the take was refused.
// With both bits set only video is taken: 3 comes back as 1.
bool CZMXRouter::SetXpt_SINGLE(u16 source, u16 destination, u16* level_bits) {
  if (level_bits == nullptr) return false;
  ZMX_PROFILE(SetXpt_SINGLE);
  // Held over both the check and the take, so that no other holder gets in between.
  const XptLock hold;
  const std::optional<TLevelIdx> level = CheckTake(source, destination, *level_bits);
  const bool taken = level && multimaster_.MM_SetXpt_SINGLE(destination, source, *level);
  *level_bits = taken ? level_bit(*level) : 0;
  return taken;
}

// Each entry is checked by itself, and a refused one stays in the lists with its level bits set to
// 0. The good ones are still taken when others fail, but the result is then false.
bool CZMXRouter::SetXpt_ARRAY(std::span<const u16> sources, std::span<const u16> destinations,
                              std::span<u16> level_bits) {
  ZMX_ASSERT(sources.size() == destinations.size() && level_bits.size() == destinations.size());
  ZMX_PROFILE(SetXpt_ARRAY);
  const XptLock hold;
  bool all_good = true;
  for (size_t i = 0; i < destinations.size(); ++i) {
    if (CheckTake(sources[i], destinations[i], level_bits[i])) continue;

    // A take on levels that this router does not have is no fault.
    const bool only_other_levels = level_bits[i] != 0 && !level_of(level_bits[i]);
    // Level bits of 4 name only another level and are let pass, unless the output is out of range.
    // Level bits of 0 ask for nothing and count as a fault.
    if (!only_other_levels || destinations[i] >= GetActiveConfig().OutputSize) all_good = false;
    level_bits[i] = 0;
  }
  // The call stands before all_good, or a single refused entry would keep the whole list from
  // being taken.
  return multimaster_.MM_SetXpt_ARRAY(destinations, sources, level_bits) && all_good;
}

// Gives the level to take, or nothing. The range comes first, because the level checks look the
// destination up. On the redundancy level the source is a mode.
std::optional<TLevelIdx> CZMXRouter::CheckTake(u16 source, u16 destination, u16 level_bits) {
  if (const u16 size = GetActiveConfig().OutputSize; destination >= size) {
    trace_printf(TRACE_TAKE, "output out of range: OP = %d Max O=%d\n", destination, size);
    return std::nullopt;
  }
  const std::optional<TLevelIdx> level = level_of(level_bits);
  if (level == LEVEL_VIDEO && !CheckVideoTake(source, destination)) return std::nullopt;
  if (level == LEVEL_REDUNDANCY && !CheckRedundancyTake(source, destination)) return std::nullopt;
  return level;
}

// A take that no packet can carry would be stored and tallied, and never be switched.
bool CZMXRouter::CheckVideoTake(u16 source, u16 destination) {
  if (IsServedByMonitorCard(destination)) {
    // The plan serves only as proof that a route can be made; its content is not kept here.
    if (CheckMonitorRoute(destination, source) && MonitorRoute::Plan(*this, destination, source)) return true;
    trace_printf(TRACE_TAKE, "Monitor route take not possible : OP = %d,IP = %d\n", destination, source);
    return false;
  }
  return IsSwitchableSource(destination, source);
}

// The route map gives an output its crosspoints for each half of the inputs; with one frame, the upper half
// has none. An output that the map leaves out altogether is stored and tallied like any other.
bool CZMXRouter::IsSwitchableSource(u16 destination, u16 source) const {
  if (source > FLINK_MAX_SOURCE) {
    trace_printf(TRACE_TAKE, "input out of range: IP = %d Max I=%u\n", source, FLINK_MAX_SOURCE + 1);
    return false;
  }
  const CZMXFrameConfig& config = GetActiveConfig();
  // A card number of 0 means no crosspoint. One on either the main or the redundant path is
  // enough.
  const auto has_path = [&](u32 group) {
    return config.GetRouteXptCard(destination, CZMXFrameConfig::ROUTE_MAIN, group) != 0 ||
           config.GetRouteXptCard(destination, CZMXFrameConfig::ROUTE_REDUNDANT, group) != 0;
  };
  const u32 group = InputGroup(destination, source);
  // Refused only if the other half has a path and this one has none. With no path in either half,
  // the output is one that the map leaves out.
  if (has_path(group) || !has_path(1 - group)) return true;
  trace_printf(TRACE_TAKE, "no crosspoint for input: OP = %d,IP = %d\n", destination, source);
  return false;
}

bool CZMXRouter::CheckRedundancyTake(u16 mode, u16 destination) const {
  // Both tests are made before the answer, so a take that is wrong in both ways is traced twice.
  const bool is_output = !IsMonitorDest(destination);
  const bool is_mode = mode <= MAX_REDUNDANCY_MODE;
  if (!is_output)
    trace_printf(TRACE_TAKE, "Redundancy level takes are not applicable for this destination %d\n",
                 destination);
  if (!is_mode) trace_printf(TRACE_TAKE, "Invalid red level input : IP = %d\n", mode);
  return is_output && is_mode;
}

bool CZMXRouter::GetOutputState(u16 destination, u16 level_bits, u16* value) {
  // When the destination is out of range, value is left as it was.
  return destination < GetActiveConfig().OutputSize && multimaster_.GetXpt(destination, level_bits, value);
}

bool CZMXRouter::SetDestLock(u16 destination, bool locked) {
  return destination < GetActiveConfig().OutputSize && multimaster_.SetDestLock(destination, locked);
}

bool CZMXRouter::GetDestLock(u16 destination, u16* locked) {
  return destination < GetActiveConfig().OutputSize && multimaster_.GetDestLock(destination, locked);
}

void CZMXRouter::RefreshOutputXpts(u16 first_output, u16 last_output) {
  const XptLock hold;
  const CZMXFrameConfig& config = GetActiveConfig();
  // last_output is included. The bound on MAX_DESTS also ends the loop for a last_output of
  // 0xFFFF, which a 16-bit count can never exceed.
  for (TSrcDest output = first_output; output <= last_output && output < MAX_DESTS; ++output) {
    if (config.GetRouteXptCard(output, CZMXFrameConfig::ROUTE_MAIN, 0) == 0 &&
        config.GetRouteXptCard(output, CZMXFrameConfig::ROUTE_MAIN, 1) == 0)
      continue;
    multimaster_.RefreshXpt(output, LEVEL_VIDEO);
    multimaster_.RefreshXpt(output, LEVEL_REDUNDANCY);
  }
}

// Group 0 holds the inputs of the output's own frame and group 1 those of the other. With two
// frames, output SIGNALS_PER_FRAME finds source 0 in group 1 and source SIGNALS_PER_FRAME in group
// 0. With a single frame each output counts as in the first, so the same output finds source 0 in
// group 0.
u32 CZMXRouter::InputGroup(u16 output, u16 source) const {
  const bool output_in_second_frame = GetFrameCount() > 1 && output >= SIGNALS_PER_FRAME;
  return (source >= SIGNALS_PER_FRAME) != output_in_second_frame ? 1 : 0;
}

}  // namespace zmx
