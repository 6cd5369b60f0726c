#include "router/take/route_decider.h"

#include <algorithm>
#include <utility>

#include "kernel/trace.h"

namespace zmx {
namespace {

// Whether the frame ended between two switching points, counting round the wrap.
constexpr bool is_due(u32 frame, u32 previous_point, u32 this_point) {
  if (previous_point < this_point) return frame >= previous_point && frame < this_point;
  return frame >= previous_point || frame < this_point;
}

// Forward from one count to another, round the wrap.
constexpr u32 frames_between(u32 from, u32 to, u32 frames) {
  return (to % frames + frames - from % frames) % frames;
}

void trace_missed_count(const char* kind, TSwitchReference reference, u32 previous, u32 count) {
  const u32 expected = (previous + 1) % frames_per_second(reference);
  if (count == expected) return;
  const bool is_50 = reference == REFERENCE_50HZ;
  trace_printf(is_50 ? TRACE_MISSED_SYNC_50 : TRACE_MISSED_SYNC_60, "%s%d %u != %u\n", kind, is_50 ? 50 : 60,
               count, expected);
}

}  // namespace

void CRouteDecider::SetSwitchingReference(TSrcDest dest, TSwitchReference reference) {
  ZMX_ASSERT(dest < MAX_DESTS);
  ZMX_ASSERT(reference < SWITCHING_REFS);
  // The other reference counts its own switching points.
  if (std::exchange(references_[dest], reference) != reference)
    std::ranges::fill(last_changes_[dest], Change{});
}

void CRouteDecider::_SetXpt(Crosspoint crosspoint, TLevelIdx level, u32 priority, FrameCounts counts) {
  ZMX_ASSERT(_Initd);
  const TSwitchReference reference = references_[crosspoint.destination];
  TXptRequest& request = requests_[crosspoint.destination][level][counts[reference] % BUCKETS];

  if (!request.IsListed()) {
    request.frame_count = static_cast<u8>(counts[reference]);
    request.level = level;
    filed_[reference].AddTail(&request);
  } else if (request.priority < priority) {
    return;
  } else if (request.priority > priority) {
    // It goes where its own controller filed it, after the others of that controller that came before it.
    filed_[reference].Remove(&request);
    filed_[reference].AddTail(&request);
  }
  request.crosspoint = crosspoint;
  request.priority = priority;
}

bool CRouteDecider::ReceiveSetXpt(Crosspoint crosspoint, TLevelIdx level, u32 priority, FrameCounts counts) {
  ZMX_ASSERT(_Initd);
  const TSrcDest destination = crosspoint.destination;
  const TSwitchReference reference = references_[destination];
  const u32 frames = frames_per_second(reference);
  const u32 points_since = frames_between(counts[reference], switch_point_counts_[reference], frames);
  if (points_since == 0 || points_since + FRAMES_AHEAD >= frames) {
    _SetXpt(crosspoint, level, priority, counts);
    return true;
  }

  // It is late: the first of those switching points was to release it.
  const u64 due = switch_points_[reference] - std::min<u64>(switch_points_[reference], points_since - 1);
  Change& last = last_changes_[destination][level];
  if (last.point > due || (last.point == due && last.priority < priority)) return false;
  last = {due, priority};
  SendXptUpdate(destination, crosspoint.source, level, priority);
  return true;
}

bool CRouteDecider::HasRequest(TSrcDest destination, TLevelIdx level) const {
  return std::ranges::any_of(requests_[destination][level], &TXptRequest::IsListed);
}

void CRouteDecider::OnFrameSync(TSwitchReference reference, u32 frame_count) {
  if (!_Initd) return;
  trace_missed_count("SYNC", reference, std::exchange(frame_counts_[reference], frame_count), frame_count);
}

void CRouteDecider::OnSwitchPoint(TSwitchReference reference, u32 frame_count) {
  if (!_Initd) return;
  const u32 previous = std::exchange(switch_point_counts_[reference], frame_count);
  trace_missed_count("DSYNC", reference, previous, frame_count);
  if (previous == frame_count) return;
  const u64 point = switch_points_[reference] +=
      frames_between(previous, frame_count, frames_per_second(reference));

  for (TXptRequest& request : filed_[reference]) {
    if (!is_due(request.frame_count, previous, frame_count)) continue;
    const auto [destination, source] = request.crosspoint;
    last_changes_[destination][request.level] = {point, request.priority};
    SendXptUpdate(destination, source, request.level, request.priority);
    filed_[reference].Remove(&request);
  }
}

}  // namespace zmx
