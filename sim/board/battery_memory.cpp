#include "sim/board/battery_memory.h"

#include <cctype>

namespace sim {
namespace {

constexpr u32 WINDOW_SIZE = 16 << 20;

constexpr u32 CHIP_SELECTS = 0x10100;  // For each bank a base word, then an option word.
constexpr unsigned SRAM_BANK = 5;
constexpr unsigned CLOCK_BANK = 6;
constexpr u32 BANK_VALID = 1;
constexpr u32 BANK_OPTIONS = 0xFF0008F0;
constexpr u32 port_size_field(unsigned bytes) { return (bytes == 4 ? 3 : bytes) << 11; }

enum ClockRegister : size_t { CONTROL = 0x7FF8, SECONDS, MINUTES, HOURS, DAY_OF_WEEK, DATE, MONTH, YEAR };
constexpr u8 CONTROL_WRITE = 0x80;
constexpr u8 SECONDS_STOP = 0x80;
constexpr u8 NEXT_CENTURY = 0x10;
// The digits of each register; its other bits are flags.
constexpr u8 SECONDS_DIGITS = 0x7F;
constexpr u8 MINUTES_DIGITS = 0x7F;
constexpr u8 HOURS_DIGITS = 0x3F;
constexpr u8 DATE_DIGITS = 0x3F;
constexpr u8 MONTH_DIGITS = 0x1F;
constexpr u32 ODD_BYTE_LINE = 0x200000;

unsigned from_bcd(u8 bcd) { return bcd / 16u * 10 + bcd % 16u; }
u8 to_bcd(std::int64_t value) { return static_cast<u8>(value / 10 * 16 + value % 10); }

}  // namespace

BatteryMemory::BatteryMemory(Mpc8270& chip, const Memories& memories, Store& store, u32 base, unsigned bank)
    : chip_(chip), store_(store), memories_(memories), base_(base), bank_(bank) {
  chip.bus().Map(base, WINDOW_SIZE, *this);
  chip.AddLatches(CHIP_SELECTS + 8 * bank, 8);
}

void BatteryMemory::Reset() {
  const std::string_view revision = memories_.Variable("BRDREV");
  revision_ = revision.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<u8>(revision.front())));
}

bool BatteryMemory::Selected(unsigned port_bytes) const {
  const u32 registers = CHIP_SELECTS + 8 * bank_;
  return chip_.Latch(registers, 4) == (base_ | port_size_field(port_bytes) | BANK_VALID) &&
         chip_.Latch(registers + 4, 4) == BANK_OPTIONS;
}

void BatteryMemory::Keep(size_t index, u32 byte) {
  const u8 stuck = index == stuck_index_ ? stuck_bits_ : 0;
  store_[index] = static_cast<u8>((store_[index] & stuck) | (byte & ~stuck));
}

Sram::Sram(Mpc8270& chip, Memories& memories)
    : BatteryMemory(chip, memories, memories.sram, BASE, SRAM_BANK) {}

std::optional<size_t> Sram::Decode(u32 offset, unsigned bytes) const {
  const size_t index = offset / bytes * 2;
  if (bytes != PortBytes() || offset % bytes != 0 || index >= store_.size() || !Selected(bytes))
    return std::nullopt;
  return index;
}

u32 Sram::Read(u32 offset, unsigned bytes) {
  const std::optional<size_t> index = Decode(offset, bytes);
  if (!index) return chip_.nothing().Read(BASE + offset, bytes);

  // The data lines that lead nowhere float high.
  const u32 floating = bytes == 4 ? ~(0xFFu << HighByteShift() | 0xFFu << LowByteShift()) : 0;
  return u32{store_[*index]} << HighByteShift() | u32{store_[*index + 1]} << LowByteShift() | floating;
}

void Sram::Write(u32 offset, unsigned bytes, u32 value) {
  const std::optional<size_t> index = Decode(offset, bytes);
  if (!index) return chip_.nothing().Write(BASE + offset, bytes, value);
  Keep(*index, value >> HighByteShift());
  Keep(*index + 1, value >> LowByteShift());
}

ClockChip::ClockChip(Mpc8270& chip, Memories& memories)
    : BatteryMemory(chip, memories, memories.rtc, BASE, CLOCK_BANK),
      second_(chip.engine(), [this] { Tick(); }) {
  second_.After(1s);
}

std::optional<size_t> ClockChip::Decode(u32 offset, unsigned bytes) const {
  size_t index = offset;
  if (revision_ <= 'B') {
    if (offset % 4 != 0) return std::nullopt;
    index = offset / 4;
  } else if (revision_ == 'C') {
    index = (offset & ~ODD_BYTE_LINE & ~1u) | ((offset & ODD_BYTE_LINE) != 0 ? 1 : 0);
  }
  if (bytes != 1 || index >= store_.size() || !Selected(1)) return std::nullopt;
  return index;
}

u32 ClockChip::Read(u32 offset, unsigned bytes) {
  const std::optional<size_t> index = Decode(offset, bytes);
  return index ? store_[*index] : chip_.nothing().Read(BASE + offset, bytes);
}

// The clock takes new values only while it is held, and starts a fresh second when it is let go.
void ClockChip::Write(u32 offset, unsigned bytes, u32 value) {
  const std::optional<size_t> index = Decode(offset, bytes);
  if (!index) return chip_.nothing().Write(BASE + offset, bytes, value);

  const bool held = (store_[CONTROL] & CONTROL_WRITE) != 0;
  if (*index <= CONTROL || held) Keep(*index, value);
  if (*index == CONTROL && held) second_.After(1s);
}

void ClockChip::Tick() {
  second_.After(1s);
  if (store_.empty() || (store_[CONTROL] & CONTROL_WRITE) != 0 || (store_[SECONDS] & SECONDS_STOP) != 0)
    return;
  if (const auto time = TimeIn(store_)) SetTime(store_, *time + 1s);
}

std::optional<std::chrono::sys_seconds> ClockChip::TimeIn(const Store& store) {
  using namespace std::chrono;
  const int century = (store[DAY_OF_WEEK] & NEXT_CENTURY) != 0 ? 2100 : 2000;
  const year_month_day date{year(century + static_cast<int>(from_bcd(store[YEAR]))),
                            month(from_bcd(store[MONTH] & MONTH_DIGITS)),
                            day(from_bcd(store[DATE] & DATE_DIGITS))};
  if (!date.ok()) return std::nullopt;
  return sys_days(date) + hours(from_bcd(store[HOURS] & HOURS_DIGITS)) +
         minutes(from_bcd(store[MINUTES] & MINUTES_DIGITS)) +
         seconds(from_bcd(store[SECONDS] & SECONDS_DIGITS));
}

void ClockChip::SetTime(Store& store, std::chrono::sys_seconds time) {
  using namespace std::chrono;
  const sys_days midnight = floor<days>(time);
  const year_month_day date(midnight);
  const hh_mm_ss clock(time - midnight);
  const int full_year = static_cast<int>(date.year());

  store[SECONDS] = to_bcd(clock.seconds().count());
  store[MINUTES] = to_bcd(clock.minutes().count());
  store[HOURS] = to_bcd(clock.hours().count());
  store[DAY_OF_WEEK] =
      static_cast<u8>((store[DAY_OF_WEEK] & ~NEXT_CENTURY) | (full_year >= 2100 ? NEXT_CENTURY : 0));
  store[DATE] = to_bcd(static_cast<unsigned>(date.day()));
  store[MONTH] = to_bcd(static_cast<unsigned>(date.month()));
  store[YEAR] = to_bcd(full_year % 100);
}

}  // namespace sim
