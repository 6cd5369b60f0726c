// Trace lines that a stranger can make the system print as often as it likes: a flood of them would hold the
// console, and every thread that prints. So a few lines a second, and a count of those left out. Any thread.
#pragma once

#include <array>
#include <optional>

#include "kernel/trace.h"

namespace zmx {

class TraceLimit {
 public:
  explicit constexpr TraceLimit(u32 lines_per_second) : lines_per_second_(lines_per_second) {}

  // How many lines were left out before this one, if it may be printed now. Nothing while the category is
  // off, and nothing is counted then.
  std::optional<u32> Take(TraceCategory category);

 private:
  u32 lines_per_second_;
  bool has_traced_ = false;
  u32 second_from_ms_ = 0;  // When the first line of the current second was printed.
  u32 lines_this_second_ = 0;
  u32 untraced_ = 0;
};

// The same for each of a few senders, so that a flood from one leaves the lines of the others. Senders that
// find no room share one more limit, of a line a second.
class TraceLimitBySender {
 public:
  static constexpr size_t SENDERS = 4;

  explicit constexpr TraceLimitBySender(u32 lines_per_second) : lines_per_second_(lines_per_second) {}

  std::optional<u32> Take(TraceCategory category, u32 sender);

 private:
  struct Slot {
    u32 sender = 0;  // 0: free.
    u32 last_heard_ms = 0;
    TraceLimit limit = TraceLimit(1);
  };

  TraceLimit& LimitOf(u32 sender);

  u32 lines_per_second_;
  std::array<Slot, SENDERS> slots_{};
  TraceLimit others_ = TraceLimit(1);
};

}  // namespace zmx
