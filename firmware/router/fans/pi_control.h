// The proportional-integral regulator of a fan's speed register. Its input is a margin in degrees Celsius.
#pragma once

#include "arch/types.h"

namespace zmx {

struct CPiFanControl {
  struct Gains {
    float proportional;
    float integral;
  };

  // A wide margin must slow the fan: a level falls, and a count rises.
  static constexpr Gains LEVEL_GAINS = {-0.004F, -0.05F};
  static constexpr Gains COUNT_GAINS = {2.0F, 1.0F};

  // The next output, within the limits.
  float Compute(u32 seconds);
  float ComputeTraced(u32 seconds);

  // Makes that the next output, unless the error changes first.
  void Preset(float output);

  Gains gains = COUNT_GAINS;
  float error = 0;
  float integral = 1;
  float outMin = 0;
  float outMax = 0;
};

}  // namespace zmx
