#include "router/cards/input_card.h"

#include "report/fault_events.h"
#include "router/cards/card_registers.h"
#include "router/cards/flink_router.h"
#include "router/cards/router_locks.h"
#include "router/cards/signal_settings.h"
#include "router/cards/signal_status.h"

namespace zmx {
namespace {

// In REG_TYPE_STATUS.
constexpr u16 EQUALISATION_REGISTERS = 2;  // From register 0.
constexpr u16 CARD_FLAGS = 2;
constexpr u16 TEMPERATURE = 20;

// In REG_TYPE_INPUT_STATUS.
constexpr u16 FEED_REDUNDANT_PATH = 18;

bool has_automatic_redundancy(const CZMXFrameConfig& config) {
  return config.redundantXpts == CZMXFrameConfig::REDUNDANT_XPTS_AUTO;
}

}  // namespace

void CFLinkZMXInput::Reset() {
  ResetTemperature();
  ForgetRequestedMaximum();
  rate_watch_ = {};
  monitor_destination_.reset();
  Publish();
  snmp_trap_input_card_status(GetIndex(), false);
}

bool CFLinkZMXInput::Configure() {
  WriteEqualisation();
  WriteTimingPlanes();
  WriteBlock(REG_TYPE_SIGNAL_SETTINGS, 0,
             settings_block<MAX_ZMXIO_INPUTS>(input_settings_word, config(), GetFirstInput()));
  return WriteReg(REG_TYPE_INPUT_STATUS, FEED_REDUNDANT_PATH, has_automatic_redundancy(config()) ? 1 : 0);
}

// Nine inputs to a register, the first in the highest bit.
void CFLinkZMXInput::WriteEqualisation() const {
  size_t input = GetFirstInput();
  for (u16 reg = 0; reg < EQUALISATION_REGISTERS; ++reg) {
    u16 mask = 0;
    for (int bit = 0; bit < MAX_ZMXIO_INPUTS / EQUALISATION_REGISTERS; ++bit)
      mask = static_cast<u16>(mask << 1 | (config().inputEqualisationOff[input++] != 0 ? 1 : 0));
    if (!WriteReg(REG_TYPE_STATUS, reg, mask)) return;
  }
}

void CFLinkZMXInput::Service() {
  owner().RefreshInputXpts(GetFirstInput(), GetLastInput());
  WriteMonitorConfig();
  ReadTemperatureAndMaximum(TEMPERATURE);
}

u16 CFLinkZMXInput::GetInputRate(int channel) const {
  return channel >= 0 && channel < MAX_ZMXIO_INPUTS ? published_rates_[channel] : RATE_NO_LOCK;
}

bool CFLinkZMXInput::ReadPeriodic() {
  if (!(IsFirstReadingsTurn() ? ReadTemperature() : ReadStatus())) return false;
  Publish();
  return true;
}

void CFLinkZMXInput::Publish() {
  const CardLock hold;
  PublishTemperature();
  published_rates_ = rate_watch_.rates();
}

bool CFLinkZMXInput::ReadTemperature() {
  std::array<u16, 2> flags{};
  if (!ReadBlock(REG_TYPE_STATUS, CARD_FLAGS, flags)) return false;
  const std::optional<u16> reading = ReadReg(REG_TYPE_STATUS, TEMPERATURE);
  if (reading) AcceptTemperature(*reading);
  return reading.has_value();
}

bool CFLinkZMXInput::ReadStatus() {
  std::array<u16, MAX_ZMXIO_INPUTS> words{};
  if (!ReadBlock(REG_TYPE_INPUT_STATUS, 0, words)) return false;

  RateWatch::Rates rates{};
  for (size_t channel = 0; channel < rates.size(); ++channel)
    rates[channel] = SignalStatus(words[channel]).Rate();
  if (const std::optional<bool> fault = rate_watch_.Update(rates, tb_now_ms32()))
    snmp_trap_input_card_status(GetIndex(), *fault);
  return true;
}

void CFLinkZMXInput::SetMonitorDestination(u16 destination, CardWriteBatch* batch) {
  FeedRedundantPath(false, batch);
  monitor_destination_ = destination;
}

void CFLinkZMXInput::ClearMonitorDestination(CardWriteBatch* batch) {
  FeedRedundantPath(true, batch);
  monitor_destination_.reset();
}

void CFLinkZMXInput::FeedRedundantPath(bool feed, CardWriteBatch* batch) const {
  if (IsPresent() && HasMonitorOption() && has_automatic_redundancy(config()))
    WriteRegOrQueue(REG_TYPE_INPUT_STATUS, FEED_REDUNDANT_PATH, feed ? 1 : 0, batch);
}

}  // namespace zmx
