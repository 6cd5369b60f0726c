// The wall clock: the time base plus an offset. It counts from 1970 until it is set. Any context.
#pragma once

#include "arch/types.h"

namespace zmx {

struct timeval {
  u32 tv_sec = 0;
  u32 tv_usec = 0;
};

void settimeofday(const timeval* now);
void gettimeofday(timeval* now);

// Also stores the seconds through the pointer, if there is one.
u32 time_of_day_s(u32* seconds = nullptr);
inline u32 time(u32* seconds) { return time_of_day_s(seconds); }

}  // namespace zmx
