#include "kernel/time_of_day.h"

#include "kernel/critical_section.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr u64 US_PER_SECOND = 1'000'000;

u64 offset;  // In time-base ticks. Two words on the card, so it is touched with interrupts off.

}  // namespace

void settimeofday(const timeval* now) {
  const u64 hz = tb_frequency();
  const CriticalSection critical;
  offset = now->tv_sec * hz + now->tv_usec * hz / US_PER_SECOND - tb_now();
}

void gettimeofday(timeval* now) {
  const u64 hz = tb_frequency();
  const CriticalSection critical;
  const u64 ticks = tb_now() + offset;
  *now = {.tv_sec = static_cast<u32>(ticks / hz),
          .tv_usec = static_cast<u32>(ticks % hz * US_PER_SECOND / hz)};
}

u32 time_of_day_s(u32* seconds) {
  timeval now;
  gettimeofday(&now);
  if (seconds != nullptr) *seconds = now.tv_sec;
  return now.tv_sec;
}

}  // namespace zmx
