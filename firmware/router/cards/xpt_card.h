// A crosspoint card: its wiring to the outputs, and its fans, supplies and temperatures. The crosspoints
// themselves are broadcast to all cards by the take path. Other threads read only the published readings.
#pragma once

#include "router/cards/flink_object.h"
#include "router/config/frame_config.h"

namespace zmx {

// The settings of the fans that every crosspoint card carries.
struct XptFanPresets {
  u8 mode = 0;    // 0 for a fixed speed; anything else regulates.
  u32 speed = 0;  // Per cent.
  u32 target_temperature = 0;
};

class CFLinkZMXXpt final : public CFLinkObject {
 public:
  static constexpr size_t FANS = 2;
  static constexpr size_t SUPPLIES = 3;
  static constexpr size_t SENSORS = 6;

  CFLinkZMXXpt() : CFLinkObject("xpt") {}

  void Init(u8 frame, u8 address, u8 card_number, CFLinkRouter* owner) override;
  void Reset() override;
  bool Configure() override;
  void Service() override;

  // The card's number in the route map, 1 to 6. Two neighbouring cards share one.
  u8 GetXptId() const;
  u8 GetWidth() const { return GetCapability().width; }

  // 0 for an index that the card does not have.
  u16 GetTemperature(size_t sensor) const;
  u16 GetFanSpeed(size_t fan) const;
  u16 GetMillivolts(size_t supply) const;  // 1V2, 2V5, 3V3.
  float GetVoltage(size_t supply) const { return static_cast<float>(GetMillivolts(supply)) / 1000; }

  // The other output that is wired to this crosspoint input (from 1), or -1.
  int GetOtherOutput(u16 input, u16 output) const;

  bool WriteFanSettings(const XptFanPresets& presets) const;

 private:
  struct Readings {
    std::array<u16, FANS> fan_speeds{};
    std::array<u16, SUPPLIES> millivolts{};
    std::array<u8, SENSORS> temperatures{};
  };

  bool ReadPeriodic() override { return ReadReadings(); }
  bool IsOverTemperature() const override { return over_temperature_; }

  bool ReadReadings();
  bool TellPartner(std::span<const u16> values) const;
  void Publish(const Readings& readings);
  bool WriteConfiguration() const;
  bool WriteInputMap(std::span<const u16> outputs) const;

  bool over_temperature_ = false;
  Readings published_;
  CZMXFrameConfig::XptInputMap input_map_{};
};

}  // namespace zmx
