// One setting of every input or of every output, set for all of them or for a range.
#pragma once

#include <algorithm>
#include <array>

#include "router/config/frame_limits.h"

namespace zmx {

template <u32 COUNT>
struct SignalAttribute : std::array<u8, COUNT> {
  void SetAll(u8 value) { this->fill(value); }

  // The end is a 16-bit sum, so a range that stops before it starts sets nothing.
  void SetRange(u16 start, u8 value, u16 count) {
    const u32 end = std::min<u32>(static_cast<u16>(start + count), COUNT);
    for (u32 signal = start; signal < end; ++signal) (*this)[signal] = value;
  }
};

using InputAttribute = SignalAttribute<MAX_ZMX_TOTAL_INPUTS>;
using OutputAttribute = SignalAttribute<MAX_ZMX_TOTAL_OUTPUTS>;

// 1 for the outputs that belong to the set, 0 for the others.
using OutputSet = OutputAttribute;

}  // namespace zmx
