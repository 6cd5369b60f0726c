/*
 * Rations trace lines by the second and counts those refused for the next line let through to
 * report; the limit by sender picks a `TraceLimit`, the sender's own or the shared one, which then
 * decides.
 */
#include "kernel/trace_limit.h"

#include <utility>

#include "kernel/critical_section.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr u32 SECOND_MS = 1000;

}  // namespace

std::optional<u32> TraceLimit::Take(TraceCategory category) {
  if ((trace_mask & category) == 0) return std::nullopt;
  const CriticalSection masked;
  const u32 now = tb_now_ms32();
  // Unsigned subtraction stays right when the millisecond count wraps. With two lines a second,
  // calls at 0, 100, 200 and 1000 ms give 0, 0, nothing and 1.
  if (!has_traced_ || now - second_from_ms_ >= SECOND_MS) {
    has_traced_ = true;
    second_from_ms_ = now;
    lines_this_second_ = 0;
  }
  if (lines_this_second_ == lines_per_second_) {
    ++untraced_;
    return std::nullopt;
  }
  ++lines_this_second_;
  return std::exchange(untraced_, 0);
}

std::optional<u32> TraceLimitBySender::Take(TraceCategory category, u32 sender) {
  if ((trace_mask & category) == 0) return std::nullopt;
  const CriticalSection masked;
  return LimitOf(sender).Take(category);
}

// A slot is the sender's for as long as it is heard at least once a second.
TraceLimit& TraceLimitBySender::LimitOf(u32 sender) {
  const u32 now = tb_now_ms32();
  Slot* free = nullptr;
  for (Slot& slot : slots_) {
    if (slot.sender == sender && sender != 0) {
      slot.last_heard_ms = now;
      return slot.limit;
    }
    // The search goes on past a free slot, since the sender's own may come later.
    if (free == nullptr && (slot.sender == 0 || now - slot.last_heard_ms >= SECOND_MS)) free = &slot;
  }
  if (free == nullptr || sender == 0) return others_;
  *free = {.sender = sender, .last_heard_ms = now, .limit = TraceLimit(lines_per_second_)};
  return free->limit;
}

}  // namespace zmx
