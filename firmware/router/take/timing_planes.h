// The FPGA's four timing planes, which place the switching points within the frames of a reference.
// They live in its registers alone, so any thread may read them.
#pragma once

#include "router/config/frame_config.h"

namespace zmx {

struct TimingPlaneSetting {
  u32 ref;           // A TSwitchReference.
  u32 format;        // 0 interlaced, 1 progressive.
  u32 offset;        // A line code.
  u32 switch_point;  // 0 frame, 1 field.

  bool operator==(const TimingPlaneSetting&) const = default;
};

// The standard of an offset that belongs to none.
inline constexpr u32 TIMING_STANDARD_MANUAL = 6;

struct TimingPlaneStatus : TimingPlaneSetting {
  u32 standard;  // Told from the offset.
  bool unique;   // No earlier plane is the same.
};

void timing_planes_init();
void timing_plane_set(u32 plane, const TimingPlaneSetting& setting);  // Ignores a plane that is none.
void timing_planes_write(const CZMXFrameConfig& config);
TimingPlaneStatus timing_plane_get(u32 plane);
void print_timing_planes();

}  // namespace zmx
