#include "base/calendar.h"

namespace zmx {
namespace {

constexpr s64 SECONDS_PER_DAY = 86400;
constexpr int EPOCH_YEAR = 1970;

constexpr s64 floor_divide(s64 a, s64 b) { return a / b - (a % b < 0 ? 1 : 0); }

// Days from a fixed origin to the first of a month, which may be any number. Years are counted from March,
// so that the leap day comes last and the months before it follow one formula.
constexpr s64 days_to_month(s64 year, s64 month) {
  const s64 months = year * 12 + month - 2;
  const s64 years = floor_divide(months, 12);
  const s64 leap_days = floor_divide(years, 4) - floor_divide(years, 100) + floor_divide(years, 400);
  return years * 365 + leap_days + (153 * (months - years * 12) + 2) / 5;
}

constexpr s64 days_since_epoch(s64 year, s64 month) {
  return days_to_month(year, month) - days_to_month(EPOCH_YEAR, 0);
}

constexpr bool within(int value, s64 low, s64 high) { return value >= low && value <= high; }

}  // namespace

u32 timegm(const tm* fields) {
  const s64 days =
      days_since_epoch(s64{fields->tm_year} + TM_YEAR_BASE, fields->tm_mon) + fields->tm_mday - 1;
  return static_cast<u32>(days * SECONDS_PER_DAY + s64{fields->tm_hour} * 3600 + s64{fields->tm_min} * 60 +
                          fields->tm_sec);
}

tm* gmtime_r(const u32* seconds, tm* fields) {
  const auto days = static_cast<int>(*seconds / SECONDS_PER_DAY);
  const auto time = static_cast<int>(*seconds % SECONDS_PER_DAY);
  int months = days / 31;  // Never too many.
  while (days_since_epoch(EPOCH_YEAR, months + 1) <= days) ++months;
  *fields = {.tm_sec = time % 60,
             .tm_min = time / 60 % 60,
             .tm_hour = time / 3600,
             .tm_mday = static_cast<int>(days - days_since_epoch(EPOCH_YEAR, months)) + 1,
             .tm_mon = months % 12,
             .tm_year = EPOCH_YEAR - TM_YEAR_BASE + months / 12};
  return fields;
}

bool is_valid_date(const tm& fields) {
  const s64 year = s64{fields.tm_year} + TM_YEAR_BASE;
  return within(fields.tm_sec, 0, 59) && within(fields.tm_min, 0, 59) && within(fields.tm_hour, 0, 23) &&
         within(fields.tm_mon, 0, 11) &&
         within(fields.tm_mday, 1,
                days_to_month(year, fields.tm_mon + 1) - days_to_month(year, fields.tm_mon));
}

}  // namespace zmx
