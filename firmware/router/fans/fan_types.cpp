/*
 * Converts between the raw words of the fan registers and speeds, temperatures and register
 * settings. identify_fan picks a row of the model table from the protocol selector and the
 * tachometer word; the row's type then decodes further readings, and its curve turns a level or a
 * percentage into a register value. Nothing here touches the hardware or keeps state.
 */
#include "router/fans/fan_types.h"

#include <algorithm>

namespace zmx {
namespace {

using enum CFanType::Tachometer;
using enum FanProtocol;

constexpr CFanType STANDARD = {
    .name = "std",
    .tachometer = COUNT,
    .min_speed = 0,
    .max_speed = 6000,
    .has_temperature_sensor = false,
    .supports_active_control = false,
};
// A minimum of 0 means that standstill still counts as a good speed; for FOUR_WIRE and VX it is a
// fault.
constexpr CFanType TWO_WIRE = {.name = "2wire", .tachometer = RUNNING, .min_speed = 0, .max_speed = 6000};
constexpr CFanType FOUR_WIRE = {.name = "4wire", .tachometer = PERIOD, .min_speed = 3000, .max_speed = 12500};
constexpr CFanType VX = {.name = "VX",
                         .tachometer = EIGHTFOLD_PERIOD,
                         .min_speed = 800,
                         .max_speed = 6300,
                         .has_second_tach = true};

constexpr CFanCurve LEVELS(0, CFanCurve::TOP_LEVEL);
// Zero speed lies above full speed here, which is what makes Inverted() true.
constexpr CFanCurve COUNT_1312(1312, 1);
constexpr CFanCurve COUNT_1364(1364, 1);

// Callers keep pointers to these rows and compare them to notice a changed fan, so the rows must
// stay in place.
constexpr FanModel MODELS[] = {
    {ORIGINAL_STANDARD, 0, STANDARD, LEVELS}, {ORIGINAL_HF2, 0, TWO_WIRE, LEVELS},
    {ADVANCED, 0, STANDARD, COUNT_1312},      {ADVANCED, 1, TWO_WIRE, COUNT_1312},
    {ADVANCED, 3, FOUR_WIRE, COUNT_1312},     {ADVANCED, 4, VX, COUNT_1364},
};

// The tachometer word.
constexpr u32 MODEL_SHIFT = 12;
constexpr u32 MODEL_MASK = 7;
constexpr u32 STOPPED = 1;
constexpr u32 COUNT_MASK = 0xFFF;
constexpr u32 PERIOD_MASK = 0x7FF;

constexpr float NOMINAL_SPEED = 5000;  // Of a fan that only says that it turns.

float speed_from_count(u32 count) {
  constexpr u32 LOWEST = 2;
  constexpr u32 HIGHEST = 3839;
  constexpr u32 COUNTS_A_MINUTE = 60'000'000'000 / 15360;  // A count is 15.36 us of a whole revolution.
  // A count of 1000 gives 3906250 / 1000 = 3906 revolutions a minute. Counts outside the limits, 0
  // among them, read as standstill, which also avoids a division by zero.
  const u32 speed = count >= LOWEST && count <= HIGHEST ? COUNTS_A_MINUTE / count : 0;
  return static_cast<float>(speed);
}

double speed_from_period(u32 ticks) {
  constexpr double TICK_US = 7.68;  // They are counted over half a revolution.
  // For 1000 ticks half a revolution takes 7680 us, a whole one 15360 us, and the speed is
  // 3906.25.
  return ticks == 0 ? 0 : 1.0 / (2 * (ticks * TICK_US)) * 60 * 1000000;
}

}  // namespace

float CFanType::SpeedFromTach(u32 word) const {
  // Tested first, for the other bits could otherwise pass for a speed.
  if ((word & FAN_NO_READING) != 0) return NO_FAN_SPEED;
  if (tachometer == COUNT) return speed_from_count(word & COUNT_MASK);
  if (tachometer == RUNNING) return (word & STOPPED) != 0 ? 0 : NOMINAL_SPEED;
  const double speed = speed_from_period(word & PERIOD_MASK);
  // 100 ticks come to 39062.5, and an eighth of that is about 4883.
  return static_cast<float>(tachometer == EIGHTFOLD_PERIOD ? speed / 8 : speed);
}

float CFanCurve::ValueForLevel(u32 level) const {
  const auto steps = static_cast<float>(std::min<u32>(level, TOP_LEVEL));
  // On the 1312 curve level 5 gives about 874.7 and level 15 gives 0, which SetFanSpeed raises to
  // 1.
  return Inverted() ? zero_speed_ - zero_speed_ * steps / TOP_LEVEL : steps;
}

float CFanCurve::ValueForPercent(u32 percent) const {
  percent = std::min<u32>(percent, 100);
  // Rounds down to a whole level: 50 percent of 15 is 7.
  if (!Inverted()) return ValueForLevel(TOP_LEVEL * percent / 100);
  return zero_speed_ - zero_speed_ * static_cast<float>(percent) / 100;
}

const FanModel* identify_fan(u32 tachometer_word, u32 selector) {
  if ((tachometer_word & FAN_NO_READING) != 0) return nullptr;
  const u32 code = tachometer_word >> MODEL_SHIFT & MODEL_MASK;
  for (const FanModel& model : MODELS) {
    // The original protocols match by selector alone; an advanced fan with a code that is not in
    // the table stays unidentified.
    if (static_cast<u32>(model.protocol) == selector && (model.protocol != ADVANCED || model.code == code))
      return &model;
  }
  return nullptr;
}

// The sensor gives 1853 mV at 0 degrees and 11.8 mV less for each; 3.3 V fills the converter's ten bits.
int fan_temperature_from_sensor(u32 word) {
  constexpr int FULL_SCALE = 1023;
  if ((word & FAN_NO_READING) != 0) return NO_FAN_TEMPERATURE;
  const int millivolts = static_cast<int>(word & FULL_SCALE) * 3300 / FULL_SCALE;
  // Works in tenths of a millivolt to stay in integers: a reading of 512 is 1651 mV, and (18530 -
  // 16510) / 118 gives 17 degrees.
  return (18530 - 10 * millivolts) / 118;
}

}  // namespace zmx
