/*
 * Reads and sets a clock whose registers sit at the top of a battery-backed memory, and gives
 * bounded access to that memory. Each access turns a byte's index into a bus address by the
 * board's wiring, so rtc_init has to choose the wiring and program the chip select before the rest
 * is used. The clock's fields are BCD. rtc_init copies them into the system time, and rtc_set_time
 * writes both.
 */
#include "board/rtc.h"

#include "base/calendar.h"
#include "board/battery_memory.h"
#include "kernel/print.h"

namespace zmx {
namespace {

constexpr u32 CONTROL = 0x7FF8;
constexpr u8 CONTROL_WRITE = 0x80;  // Holds the registers, so that the clock takes them together.
constexpr u8 CONTROL_CALIBRATION = 0x1F;

constexpr u32 DAY_OF_WEEK = 0x7FFC;
constexpr u8 CENTURY_ENABLE = 0x20;
constexpr u8 NEXT_CENTURY = 0x10;

struct BcdRegister {
  u32 index;
  u8 digits;  // The bits that hold them.
};
constexpr BcdRegister SECONDS{0x7FF9, 0x7F};  // The top bit would stop the clock.
constexpr BcdRegister MINUTES{0x7FFA, 0x7F};
constexpr BcdRegister HOURS{0x7FFB, 0x3F};
constexpr BcdRegister DATE{0x7FFD, 0x3F};
constexpr BcdRegister MONTH{0x7FFE, 0x1F};
constexpr BcdRegister YEAR{0x7FFF, 0xFF};

constexpr u32 LAST_SHARED_BYTE = 32758;
constexpr int MAX_READINGS = 4;

enum class Wiring {
  BYTE_PER_WORD,   // Up to revision B.
  ODD_BYTES_HIGH,  // Revision C: the chip's lowest address line hangs on a high one of the bus.
  PLAIN,
};
constexpr u32 ODD_BYTE_LINE = 0x200000;

Wiring wiring = Wiring::PLAIN;

// Index 3 lies at rtc_base + 12 with one byte per word, and at rtc_base + 3 on a plain board;
// revision C also sets bit 21 of that address.
u32 address_of(u32 index) {
  if (wiring == Wiring::BYTE_PER_WORD) return rtc_base + 4 * index;
  if (wiring == Wiring::ODD_BYTES_HIGH && index % 2 != 0) return (rtc_base + index) | ODD_BYTE_LINE;
  return rtc_base + index;
}

int read_bcd(BcdRegister field) {
  const int bcd = rtc_nv_read_byte(field.index) & field.digits;
  // 0x59 is 89: 89 / 16 * 10 gives 50, and 89 % 16 adds 9.
  return bcd / 16 * 10 + bcd % 16;
}

void write_register(u32 index, int value) { rtc_nv_write_byte(index, static_cast<u8>(value), true); }
void write_bcd(BcdRegister field, int value) { write_register(field.index, value / 10 * 16 + value % 10); }

RtcTime read_registers() {
  // Year digits of 0x24 read as 2024, or as 2124 with the century bit set.
  const int century = RTC_FIRST_YEAR + ((rtc_nv_read_byte(DAY_OF_WEEK) & NEXT_CENTURY) != 0 ? 100 : 0);
  return {.year = century + read_bcd(YEAR),
          .month = read_bcd(MONTH),
          .day = read_bcd(DATE),
          .hour = read_bcd(HOURS),
          .minute = read_bcd(MINUTES),
          .second = read_bcd(SECONDS)};
}

u32 seconds_since_1970(const RtcTime& time) {
  // A tm counts months from 0 and years from 1900, so both are shifted.
  const tm fields{.tm_sec = time.second,
                  .tm_min = time.minute,
                  .tm_hour = time.hour,
                  .tm_mday = time.day,
                  .tm_mon = time.month - 1,
                  .tm_year = time.year - TM_YEAR_BASE};
  return timegm(&fields);
}

}  // namespace

void rtc_init() {
  const int revision = board_revision_letter();
  if (revision <= 'B')
    wiring = Wiring::BYTE_PER_WORD;
  else
    wiring = revision == 'C' ? Wiring::ODD_BYTES_HIGH : Wiring::PLAIN;
  program_chip_select(BatteryChipSelect::CLOCK, rtc_base, PortWidth::BITS_8);

  const RtcTime time = rtc_read_time();
  const timeval now{.tv_sec = seconds_since_1970(time)};
  settimeofday(&now);
  printf("time set to %u.%06u (%4u/%2u/%2u %2u:%02u:%02u)\n", now.tv_sec, now.tv_usec, time.year, time.month,
         time.day, time.hour, time.minute, time.second);
}

// The clock runs on while its registers are read, so a reading counts only when the next one agrees.
RtcTime rtc_read_time() {
  RtcTime time = read_registers();
  // If 10:59:59 turns over between the minute and the second, the first reading is 10:59:00, the
  // next 11:00:00, and a third confirms that. If no two neighbours among four readings agree, the
  // last is returned.
  for (int reading = 1; reading < MAX_READINGS; ++reading) {
    const RtcTime again = read_registers();
    if (again == time) break;
    time = again;
  }
  return time;
}

bool rtc_set_time(const timeval& now) {
  tm fields;
  gmtime_r(&now.tv_sec, &fields);
  const int year = TM_YEAR_BASE + fields.tm_year;
  // Checked before the first write, so a refused year leaves both clocks as they were.
  if (year < RTC_FIRST_YEAR || year > RTC_LAST_YEAR) return false;

  settimeofday(&now);
  // Held from before the first field until after the last, or the clock could run on with a
  // mixture of old and new fields.
  write_register(CONTROL, (rtc_nv_read_byte(CONTROL) & CONTROL_CALIBRATION) | CONTROL_WRITE);
  write_bcd(YEAR, year - RTC_FIRST_YEAR);
  write_bcd(MONTH, fields.tm_mon + 1);
  write_bcd(DATE, fields.tm_mday);
  // Clears NEXT_CENTURY, so the year's two digits count from 2000 when read back.
  write_register(DAY_OF_WEEK, CENTURY_ENABLE);
  write_bcd(HOURS, fields.tm_hour);
  write_bcd(MINUTES, fields.tm_min);
  // At most 0x59, so the bit that stops the clock is written as 0.
  write_bcd(SECONDS, fields.tm_sec);
  write_register(CONTROL, rtc_nv_read_byte(CONTROL) & ~CONTROL_WRITE);
  return true;
}

u8 rtc_nv_read_byte(u32 index) { return index < RTC_SIZE ? bus::read8(address_of(index)) : 0; }

void rtc_nv_write_byte(u32 index, u8 value, bool force) {
  // Without force the limit is 0x7FF8, just below the clock. A write at or past the limit is
  // dropped.
  if (index < (force ? RTC_SIZE : RTC_MEMORY_SIZE)) bus::write8(address_of(index), value);
}

u8 rtc_nv_read(u32 index) { return index <= LAST_SHARED_BYTE ? rtc_nv_read_byte(index) : 0; }

void rtc_nv_write(u32 index, u8 value) {
  if (index <= LAST_SHARED_BYTE) rtc_nv_write_byte(index, value, false);
}

void rtc_nv_clear() {
  // Reaches byte 32759, one further than rtc_nv_write does, and leaves the clock's registers
  // alone.
  clear_gently(RTC_MEMORY_SIZE, [](u32 index) { rtc_nv_write_byte(index, 0, false); });
}

}  // namespace zmx
