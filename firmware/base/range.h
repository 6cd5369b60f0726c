// Brings a value into a range, by wrapping or by clamping.
#pragma once

namespace zmx {

enum range_t { RANGE_WRAP, RANGE_CLAMP };

int rangeCheck(range_t kind, int value, int low, int high);

}  // namespace zmx
