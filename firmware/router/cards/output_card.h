// An output card: 18 outputs or, at double density, 18 more that lie a frame's worth higher. Its poll reads
// in turn what the outputs carry and what reaches them over the main and the redundant path.
#pragma once

#include "router/cards/io_card.h"

namespace zmx {

class CFLinkZMXOutput final : public CFLinkZMXIoCard {
 public:
  CFLinkZMXOutput() : CFLinkZMXIoCard("op") {}

  void Init(u8 frame, u8 address, u8 card_number, CFLinkRouter* owner) override;
  void Reset() override;
  bool Configure() override;
  void Service() override;

  u16 GetConfiguredOutputs() const { return configured_outputs_; }
  u16 GetFirstOutput() const { return first_signal_of(GetFrame(), GetIndex()); }
  u16 GetSecondFirstOutput() const { return GetFirstOutput() + SIGNALS_PER_FRAME; }
  bool HasOutput(u16 output) const { return GetChannel(output) >= 0; }
  int GetChannel(u16 output) const;  // -1 for another card's output.
  u16 GetOutputOfChannel(int channel) const;

  // As of the last poll. A channel that the card does not have gives 0.
  u16 GetOutputRate(int channel) const;
  bool IsBypassed(int channel) const;
  u16 GetMainXptStandard(int channel) const { return Published(channel).main_standard; }
  u16 GetRedXptStandard(int channel) const { return Published(channel).redundant_standard; }

 private:
  struct Channel {
    bool present = false;
    u16 rate = 0;
    u16 main_standard = 0;
    u16 redundant_standard = 0;
  };
  using Channels = std::array<Channel, MAX_ZMX_CARD_OUTPUTS>;

  static bool IsChannel(int channel) { return static_cast<u32>(channel) < MAX_ZMX_CARD_OUTPUTS; }

  bool IsPolled() const override { return configured_outputs_ != 0; }
  bool IsDoubleDensity() const { return configured_outputs_ > MAX_ZMXIO_OUTPUTS; }
  int GroupCount() const { return IsDoubleDensity() ? 2 : 1; }
  bool HasDoubleDensityHardware() const { return GetCapability().outputs > MAX_ZMXIO_OUTPUTS; }
  u16 TemperatureRegister() const;
  Channel Published(int channel) const;

  bool ReadPeriodic() override;
  bool ReadStatus();
  bool ReadStandards();
  void Publish();

  void WriteOutputSettings() const;
  bool WriteInputSettings() const;
  void SetupOutputs();
  void SetupGroup(u16 first_output, u16 count);
  bool HWSetupDDOutputConfiguration(bool double_density) const;

  u16 configured_outputs_ = 0;
  Channels channels_{};
  Channels published_{};
};

}  // namespace zmx
