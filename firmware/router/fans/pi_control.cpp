#include "router/fans/pi_control.h"

#include <algorithm>

#include "kernel/print.h"

namespace zmx {

float CPiFanControl::Compute(u32 seconds) {
  integral += error * static_cast<float>(seconds);
  const float wanted = gains.proportional * error + gains.integral * integral;
  const float output = std::clamp(wanted, outMin, outMax);

  // At a limit the integral is held there, so that the output leaves it as soon as the error turns.
  if (output != wanted) integral = (output - gains.proportional * error) / gains.integral;
  return output;
}

float CPiFanControl::ComputeTraced(u32 seconds) {
  const float output = Compute(seconds);
  printf("%d, %d, %d, ", static_cast<int>(error), static_cast<int>(integral), static_cast<int>(output));
  return output;
}

void CPiFanControl::Preset(float output) {
  integral = output / gains.integral;
  error = 0;
}

}  // namespace zmx
