// Seconds since 1970 to calendar fields and back, in UTC. Seconds are unsigned and so last until 2106.
#pragma once

#include "arch/types.h"

namespace zmx {

inline constexpr int TM_YEAR_BASE = 1900;

struct tm {
  int tm_sec = 0;
  int tm_min = 0;
  int tm_hour = 0;
  int tm_mday = 0;  // From 1.
  int tm_mon = 0;   // From 0.
  int tm_year = 0;  // Since TM_YEAR_BASE.
  int tm_wday = 0;  // These three are never filled in.
  int tm_yday = 0;
  int tm_isdst = 0;
};

// A field outside its range just adds its value: 32 January is 1 February. The result wraps.
u32 timegm(const tm* fields);
tm* gmtime_r(const u32* seconds, tm* fields);

// Whether the fields name a moment that exists.
bool is_valid_date(const tm& fields);

}  // namespace zmx
