// A route table as a client knows it, with the numbers that Talvex uses.
#pragma once

#include <array>

namespace zmx::test::campaign {

inline constexpr int INPUTS = 576;
inline constexpr int OUTPUTS = 576;
inline constexpr int DESTINATIONS = 1744;

// These values index a table's levels and the names below, so all must keep the same order.
enum Level { VIDEO, MODE, LOCK };
inline constexpr Level LEVELS[] = {VIDEO, MODE, LOCK};
inline constexpr const char* LEVEL_NAMES[] = {"source", "redundancy mode", "lock"};

enum Mode { MANUAL_MAIN = 1, MANUAL_REDUNDANT, MANUAL_SHADOW, AUTO_MAIN, AUTO_REDUNDANT, AUTO_SHADOW };
inline constexpr int UNLOCKED = 0;
inline constexpr int LOCKED = 255;

class Table {
 public:
  // Zero would not do, as it is the value of an open lock.
  static constexpr int UNKNOWN = -1;

  Table() {
    for (auto& level : values_) level.fill(UNKNOWN);
  }

  // Destinations count from 1, so 1744 is at index 1743. For 0 the index wraps to a huge number
  // and the array's bounds check throws.
  int& at(Level level, int destination) { return values_[level].at(static_cast<size_t>(destination - 1)); }
  int at(Level level, int destination) const {
    return values_[level].at(static_cast<size_t>(destination - 1));
  }

 private:
  std::array<std::array<int, DESTINATIONS>, std::size(LEVELS)> values_;
};

}  // namespace zmx::test::campaign
