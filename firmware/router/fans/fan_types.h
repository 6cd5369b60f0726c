// The kinds of fan that a frame may hold: how each is read, and how its speed is set. No state.
#pragma once

#include <optional>

#include "arch/types.h"

namespace zmx {

inline constexpr u32 FAN_NO_READING = 1u << 15;  // In the tachometer and the temperature word.
inline constexpr float NO_FAN_SPEED = -1;
inline constexpr int NO_FAN_TEMPERATURE = -1000;

struct CFanType {
  enum class Tachometer : u8 { COUNT, RUNNING, PERIOD, EIGHTFOLD_PERIOD };

  static constexpr int MIN_TEMPERATURE = 0;
  static constexpr int MAX_TEMPERATURE = 50;

  // In revolutions a minute, or NO_FAN_SPEED.
  float SpeedFromTach(u32 word) const;
  bool ReportsSpeed() const { return tachometer != Tachometer::RUNNING; }

  // A fan without a sensor never has a reading, and its alarm would never clear; in one with a sensor no
  // reading means that the sensor has failed.
  bool IsTemperatureGood(int degrees) const {
    if (degrees == NO_FAN_TEMPERATURE) return !has_temperature_sensor;
    return degrees >= MIN_TEMPERATURE && degrees <= MAX_TEMPERATURE;
  }

  const char* name;
  Tachometer tachometer;
  float min_speed;
  float max_speed;
  bool has_temperature_sensor = true;
  bool has_second_tach = false;
  bool supports_active_control = true;
};

// The values of a fan's speed register, from standstill to full speed.
class CFanCurve {
 public:
  static constexpr u8 TOP_LEVEL = 15;

  constexpr CFanCurve(float zero_speed, float full_speed)
      : zero_speed_(zero_speed), full_speed_(full_speed) {}

  // An inverted curve is a count that falls as the speed rises.
  constexpr bool Inverted() const { return zero_speed_ > full_speed_; }
  constexpr float ZeroSpeedValue() const { return zero_speed_; }
  constexpr float FullSpeedValue() const { return full_speed_; }
  constexpr float MinValue() const { return Inverted() ? full_speed_ : zero_speed_; }
  constexpr float MaxValue() const { return Inverted() ? zero_speed_ : full_speed_; }
  constexpr bool InRange(float value) const { return value >= MinValue() && value <= MaxValue(); }

  // At the top a count comes out as 0, which is below its range.
  float ValueForLevel(u32 level) const;
  float ValueForPercent(u32 percent) const;

 private:
  float zero_speed_;
  float full_speed_;
};

// The values of a position's protocol selector.
enum class FanProtocol : u8 { ORIGINAL_STANDARD = 0, ORIGINAL_HF2 = 1, ADVANCED = 3 };

struct FanModel {
  FanProtocol protocol;
  u8 code;  // Only the advanced protocol reports one.
  const CFanType& type;
  const CFanCurve& curve;
};

// Null when no fan that we know answers under that selector.
const FanModel* identify_fan(u32 tachometer_word, u32 selector);

// In degrees Celsius, or NO_FAN_TEMPERATURE.
int fan_temperature_from_sensor(u32 word);

}  // namespace zmx
