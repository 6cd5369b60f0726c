// Which destinations have a change on its way: from the take until the change has been written. It is changed
// under the multimaster mutex; an entry is one word, so it may be tested without.
#pragma once

#include <array>
#include <optional>

#include "router/take/route_types.h"

namespace zmx {

class TModifiedXptTable {
 public:
  void Mark(TLevelIdx level, TSrcDest destination, u16 value) { marks_[level][destination] = MARKED | value; }
  void Clear(TLevelIdx level, TSrcDest destination) { marks_[level][destination] = 0; }

  // The value of the latest change, if one is on its way.
  std::optional<u16> PendingValue(TLevelIdx level, TSrcDest destination) const {
    const u32 mark = destination < MAX_DESTS ? marks_[level][destination] : 0;
    if (mark == 0) return std::nullopt;
    return static_cast<u16>(mark);
  }
  bool IsMarked(TLevelIdx level, TSrcDest destination) const {
    return PendingValue(level, destination).has_value();
  }

 private:
  static constexpr u32 MARKED = 1u << 31;

  std::array<std::array<u32, MAX_DESTS>, MAX_LEVS> marks_{};
};

}  // namespace zmx
