// What input and output cards have in common: a temperature that is watched against the card's maximum.
// The F-Link thread reads it; the fan controller, the console and the agent see the published copy.
#pragma once

#include "router/cards/flink_object.h"

namespace zmx {

class CFLinkZMXIoCard : public CFLinkObject {
 public:
  u16 GetCardTemperature() const override { return published_temperature_; }
  u16 GetCardTemperatureMax() const override { return maximum_; }
  TemperatureSample GetCardTemperatureSample() const override;
  void SetCardTemperatureMax(u16 maximum) override { requested_maximum_ = maximum; }

 protected:
  using CFLinkObject::CFLinkObject;
  ~CFLinkZMXIoCard() = default;

  bool IsOverTemperature() const override { return over_temperature_; }

  void ResetTemperature();
  void ForgetRequestedMaximum() { requested_maximum_ = 0; }

  // At arrival. The card keeps its maximum in the register after its temperature.
  void ReadTemperatureAndMaximum(u16 temperature_register);
  void AcceptTemperature(u16 reading);
  void PublishTemperature() { published_temperature_ = temperature_; }  // Under the card lock.

 private:
  void SetMaximum(u16 maximum);

  u16 temperature_ = 0;
  u16 published_temperature_ = 0;
  u16 maximum_ = 0;
  u16 requested_maximum_ = 0;
  bool last_reading_hot_ = false;
  bool over_temperature_ = false;
  time32_t sample_time_ = 0;
};

}  // namespace zmx
