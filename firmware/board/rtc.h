// The battery-backed clock chip: 32 KB of memory whose top eight bytes are the clock. There is no lock; the
// memory may be used from any context, the clock from threads.
#pragma once

#include "kernel/time_of_day.h"

namespace zmx {

inline constexpr u32 RTC_SIZE = 0x8000;
inline constexpr u32 RTC_MEMORY_SIZE = 0x7FF8;

// The years that can be set.
inline constexpr int RTC_FIRST_YEAR = 2000;
inline constexpr int RTC_LAST_YEAR = 2099;

// As the chip has it: one that was never set gives fields that are out of range.
struct RtcTime {
  int year = 0;
  int month = 0;  // From 1.
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const RtcTime&) const = default;
};

// Chooses the wiring by the board's revision, programs the chip select and sets the time of day.
void rtc_init();

RtcTime rtc_read_time();

// Each reads the whole time, so two of them may straddle a tick.
inline int rtc_get_year() { return rtc_read_time().year; }
inline int rtc_get_month() { return rtc_read_time().month; }
inline int rtc_get_day() { return rtc_read_time().day; }
inline int rtc_get_hour() { return rtc_read_time().hour; }
inline int rtc_get_minute() { return rtc_read_time().minute; }
inline int rtc_get_second() { return rtc_read_time().second; }

// Sets the time of day and the chip. False, with nothing changed, for a year that the chip cannot take.
bool rtc_set_time(const timeval& now);

// Any byte of the chip; one beyond it reads 0. The clock's registers are written only by force.
u8 rtc_nv_read_byte(u32 index);
void rtc_nv_write_byte(u32 index, u8 value, bool force);

// The memory without its last byte: bytes 0-32758.
u8 rtc_nv_read(u32 index);
void rtc_nv_write(u32 index, u8 value);

// All of the memory. Takes about three seconds, nearly all of them asleep.
void rtc_nv_clear();

}  // namespace zmx
