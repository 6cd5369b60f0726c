/*
 * Polls and sets up an output card of one or two groups of 18. A successful poll changes the
 * working copy in channels_, and Publish then copies it under the card lock to published_, from
 * which the getters for rates and standards answer without reading the card. The configuration
 * says how many outputs are wanted and the capability how many the board has; the two may differ,
 * so each step has to use the right one. Init must come first, as it sets configured_outputs_.
 */
#include "router/cards/output_card.h"

#include <algorithm>

#include "router/cards/card_registers.h"
#include "router/cards/flink_router.h"
#include "router/cards/router_locks.h"
#include "router/cards/signal_settings.h"
#include "router/cards/signal_status.h"

namespace zmx {
namespace {

// In REG_TYPE_STATUS, after the outputs' status words.
constexpr u16 TEMPERATURE = 20;
constexpr u16 DOUBLE_DENSITY_TEMPERATURE = 37;

// Settings and standards have two rows of registers for each group of 18 outputs.
constexpr u16 ROW = MAX_ZMXIO_OUTPUTS;
constexpr u16 GROUP_REGISTERS = 2 * ROW;

constexpr size_t SOURCES_PER_SPACE = 2 * CARD_BLOCK_REGISTERS;

}  // namespace

void CFLinkZMXOutput::Init(u8 frame, u8 address, u8 card_number, CFLinkRouter* owner) {
  CFLinkZMXIoCard::Init(frame, address, card_number, owner);
  configured_outputs_ = config().outputCardInfo[frame][GetIndex()].outputs;
  ZMX_ASSERT(configured_outputs_ <= MAX_ZMX_CARD_OUTPUTS);
  // Done here and not in Reset, so a requested maximum outlives a reset and is applied again with
  // the next temperature reading.
  ForgetRequestedMaximum();
}

void CFLinkZMXOutput::Reset() {
  ResetTemperature();
  channels_ = {};
  Publish();
}

int CFLinkZMXOutput::GetChannel(u16 output) const {
  for (int group = 0; group < GroupCount(); ++group) {
    // Counted within the group: the third output of the second group has offset 2 and becomes
    // channel 18 + 2 = 20.
    const int offset = output - GetOutputOfChannel(group * MAX_ZMXIO_OUTPUTS);
    if (offset >= 0 && offset < MAX_ZMXIO_OUTPUTS) return group * MAX_ZMXIO_OUTPUTS + offset;
  }
  return -1;
}

u16 CFLinkZMXOutput::GetOutputOfChannel(int channel) const {
  const u16 first = channel < MAX_ZMXIO_OUTPUTS ? GetFirstOutput() : GetSecondFirstOutput();
  return static_cast<u16>(first + channel % MAX_ZMXIO_OUTPUTS);
}

u16 CFLinkZMXOutput::GetOutputRate(int channel) const {
  // A negative channel passes this test, but Published answers it with an empty channel.
  return channel < configured_outputs_ ? Published(channel).rate : RATE_NO_LOCK;
}

bool CFLinkZMXOutput::IsBypassed(int channel) const {
  return IsChannel(channel) && !published_[channel].present;
}

CFLinkZMXOutput::Channel CFLinkZMXOutput::Published(int channel) const {
  return IsChannel(channel) ? published_[channel] : Channel{};
}

u16 CFLinkZMXOutput::TemperatureRegister() const {
  return HasDoubleDensityHardware() ? DOUBLE_DENSITY_TEMPERATURE : TEMPERATURE;
}

bool CFLinkZMXOutput::ReadPeriodic() {
  // A failed read publishes nothing, so readers keep the last good values.
  if (!(IsFirstReadingsTurn() ? ReadStatus() : ReadStandards())) return false;
  Publish();
  return true;
}

void CFLinkZMXOutput::Publish() {
  const CardLock hold;
  PublishTemperature();
  published_ = channels_;
}

bool CFLinkZMXOutput::ReadStatus() {
  std::array<u16, DOUBLE_DENSITY_TEMPERATURE + 1> buffer{};
  // One read takes in the status words and the temperature, which comes last: 21 registers, or 38
  // on a double density board.
  const std::span<u16> registers = std::span(buffer).first(TemperatureRegister() + 1);
  if (!ReadBlock(REG_TYPE_STATUS, 0, registers)) return false;

  // The configuration may name more outputs than the board in the slot has.
  const u16 on_board = HasDoubleDensityHardware() ? MAX_ZMX_CARD_OUTPUTS : MAX_ZMXIO_OUTPUTS;
  // With 36 configured on a board of 18, going on would take the temperature in register 20 for a
  // status word and then leave the block.
  for (size_t i = 0; i < std::min(configured_outputs_, on_board); ++i) {
    const SignalStatus status(registers[i]);
    channels_[i].present = status.HasSignal();
    // Without a signal the earlier rate stays, and only `present` tells that the signal is gone.
    if (status.HasSignal()) channels_[i].rate = status.IsBypassed() ? RATE_BYPASSED : status.Rate();
  }
  AcceptTemperature(registers.back());
  return true;
}

bool CFLinkZMXOutput::ReadStandards() {
  std::array<u16, 2 * GROUP_REGISTERS> registers{};
  if (!ReadBlock(REG_TYPE_XPT_STANDARDS, 0, std::span(registers).first(GroupCount() * GROUP_REGISTERS)))
    return false;

  for (size_t i = 0; i < channels_.size(); ++i) {
    // Each group has a main row and then a redundant row. Channel 20 is third in group 1, so its
    // main word is at 36 + 2 = 38 and its redundant word at 56.
    const size_t main = i / ROW * GROUP_REGISTERS + i % ROW;
    channels_[i].main_standard = SignalStatus(registers[main]).Rate();
    channels_[i].redundant_standard = SignalStatus(registers[main + ROW]).Rate();
  }
  return true;
}

bool CFLinkZMXOutput::Configure() {
  WriteTimingPlanes();
  WriteOutputSettings();
  return WriteInputSettings();
}

void CFLinkZMXOutput::WriteOutputSettings() const {
  const auto write_row = [&](u16 offset, auto& word) {
    for (int group = 0; group < GroupCount(); ++group) {
      WriteBlock(REG_TYPE_SIGNAL_SETTINGS, static_cast<u16>(group * GROUP_REGISTERS + offset),
                 settings_block<ROW>(word, config(), GetOutputOfChannel(group * ROW)));
    }
  };
  write_row(0, output_settings_word);
  write_row(ROW, output_fixed_word);
}

// An output takes on the settings of whichever input it carries, so the card needs those of all.
bool CFLinkZMXOutput::WriteInputSettings() const {
  for (size_t first = 0; first < MAX_ZMX_TOTAL_INPUTS; first += CARD_BLOCK_REGISTERS) {
    // Each register space holds two blocks, so the third block goes to offset 0 of the second
    // space.
    const auto space = static_cast<u8>(REG_TYPE_FIRST_SOURCE_SETTINGS + first / SOURCES_PER_SPACE);
    if (!WriteBlock(space, first % SOURCES_PER_SPACE,
                    settings_block<CARD_BLOCK_REGISTERS>(input_settings_word, config(), first)))
      return false;
  }
  return true;
}

void CFLinkZMXOutput::Service() {
  SetupOutputs();
  WriteMonitorConfig();
  ReadTemperatureAndMaximum(TemperatureRegister());
}

void CFLinkZMXOutput::SetupOutputs() {
  // A double density board must also hear of an ordinary configuration, so that its second group
  // is switched off.
  if (IsDoubleDensity() || HasDoubleDensityHardware()) HWSetupDDOutputConfiguration(IsDoubleDensity());
  SetupGroup(GetFirstOutput(), std::min(configured_outputs_, MAX_ZMXIO_OUTPUTS));
  // With 24 outputs configured, the first group gets 18 and the second 6.
  if (IsDoubleDensity()) SetupGroup(GetSecondFirstOutput(), configured_outputs_ - MAX_ZMXIO_OUTPUTS);
}

void CFLinkZMXOutput::SetupGroup(u16 first_output, u16 count) {
  owner().RefreshOutputXpts(first_output, static_cast<u16>(first_output + count - 1));
  owner().SetOutputCapabilities(first_output, static_cast<tOutputCapability>(GetCapability().standards));
}

// The register's number tells the card which its second group is; its value switches that group off.
bool CFLinkZMXOutput::HWSetupDDOutputConfiguration(bool double_density) const {
  return WriteReg(REG_TYPE_DOUBLE_DENSITY, GetSecondFirstOutput() / MAX_ZMXIO_OUTPUTS,
                  double_density ? 0 : 1);
}

}  // namespace zmx
