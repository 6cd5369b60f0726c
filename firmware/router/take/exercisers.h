// Two jobs of the background loop that make takes by themselves, for an engineer who watches the outputs.
// The console replaces their settings whole; nothing is locked.
#pragma once

#include "router/take/route_types.h"

namespace zmx {

// Switches one output back and forth between two sources. The numbers count from 1, as they are typed.
struct ChopSettings {
  static constexpr int ON_50HZ_FRAMES = 1;  // Any other reference means the 60 Hz one.

  TSrcDest destination = 432;
  TSrcDest source_one = 3;
  TSrcDest source_two = 2;
  int reference = 0;
  int period_frames = 0;  // 0: off.
};
extern ChopSettings chop_settings;
void chop_tick();

// Steps all outputs of the first frame through a fixed pattern of sources.
extern u32 output_test_period_ms;  // 0: off.
void output_test_tick();

}  // namespace zmx
