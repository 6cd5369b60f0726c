// The frame's ten fans, in two banks that each cool half of the input and output cards. It finds and watches
// the fans, raises their alarms and traps, and holds the operator's choice of fixed or regulated speed.
// Fans count from 0, except where an operator sees them.
#pragma once

#include <array>

#include "router/fans/fan_controller.h"

namespace zmx {

class CZMXRouter;

class CZMXFanController final : public CFanController {
 public:
  static constexpr u32 FAN_COUNT = 10;

  static CZMXFanController& Instance();

  // Loads the settings, and starts looking for fans.
  void Init(CZMXRouter* r);

  u32 GetFanCount() const override { return FAN_COUNT; }
  bool GetFanPresence(u32 fan) const { return fan < FAN_COUNT && fans[fan].model != nullptr; }
  float GetFanSpeed(u32 fan) const;      // Revolutions a minute, or NO_FAN_SPEED.
  int GetFanTemperature(u32 fan) const;  // Degrees Celsius, or NO_FAN_TEMPERATURE.
  u8 GetTolerance() const { return settings_.tolerance; }

  // The console's choices wait until they are applied. The console checks their ranges.
  void SelectFixedSpeed(u8 speed);  // 1 to 16.
  void SelectActiveControl() { pending_.mode = Mode::ACTIVE; }
  void SetTolerance(u8 degrees) { pending_.tolerance = degrees; }

  // False when they could not be saved; they apply all the same. Does nothing before `Init`.
  bool ApplyFanSettings();

  void PrintFanMode() const;
  void PrintFanSpeeds() const;
  void PrintFanTemperatures() const;

 private:
  enum class Mode : u8 { FIXED = 1, ACTIVE = 2 };

  struct Settings {
    Mode mode = Mode::FIXED;
    u8 fixedLevel = CFanCurve::TOP_LEVEL;
    u8 tolerance = 20;  // How far below their maximum the cards are to be held.
  };

  CFanRecord* GetFanRecord(u32 fan) override { return fan < FAN_COUNT ? &fans[fan] : nullptr; }
  void SetFanSpeed(u32 fan, float value) override;
  void SetFanFullSpeed(u32 fan);
  void WriteFanSpeed(u32 fan, u32 setting);
  bool IsActiveControl() const override { return settings_.mode == Mode::ACTIVE; }
  void Service() override;
  void MarkBanksNotRegulating() override;
  void CheckCardTemperatures() override;

  void LoadFanPresets();
  bool SetFanMode(Mode mode, bool save);
  void ResetFanRecords();
  void ServiceFan(u32 fan, u32 now);
  void IdentifyFan(u32 fan);
  void ReportFan(u32 fan, float speed, int temperature, u32 now);
  void RunAtFixedLevel(u32 fan);
  float BankMargin(u32 fan) const;
  bool AllFansSupportActiveControl() const;
  void PrintFanSpeed(u32 fan) const;

  CZMXRouter* router = nullptr;
  std::array<CFanRecord, FAN_COUNT> fans{};
  Settings settings_;
  Settings pending_;
  float maxSpeedReported = 0;
};

}  // namespace zmx
