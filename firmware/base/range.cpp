#include "base/range.h"

#include <algorithm>

#include "arch/types.h"
#include "base/assert.h"

namespace zmx {

int rangeCheck(range_t kind, int value, int low, int high) {
  ZMX_ASSERT(high >= low);
  if (kind != RANGE_WRAP) return std::clamp(value, low, high);
  const s64 span = s64{high} - low + 1;
  return static_cast<int>(low + ((s64{value} - low) % span + span) % span);
}

}  // namespace zmx
