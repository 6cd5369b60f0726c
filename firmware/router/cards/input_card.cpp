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

constexpr u32 SETTLE_MS = 5000;
constexpr u32 GROUP_MS = 1000;  // Changes that settle within this time share one trap.
constexpr u32 TRAP_HOLD_MS = 10000;

bool has_automatic_redundancy(const CZMXFrameConfig& config) {
  return config.redundantXpts == CZMXFrameConfig::REDUNDANT_XPTS_AUTO;
}

}  // namespace

void CFLinkZMXInput::Reset() {
  ResetTemperature();
  ForgetRequestedMaximum();
  rates_ = {};
  settle_deadlines_ = {};
  group_deadline_.Stop();
  trap_hold_deadline_.Stop();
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
  published_rates_ = rates_;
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

  const u32 now = tb_now_ms32();
  bool settled = false;
  for (size_t channel = 0; channel < words.size(); ++channel)
    settled |= TrackRate(channel, SignalStatus(words[channel]).Rate(), now);
  ReportSettledChanges(settled, now);
  return true;
}

// True when the input has kept a new rate for long enough, and that is yet to be reported.
bool CFLinkZMXInput::TrackRate(size_t channel, u16 rate, u32 now) {
  PolledDeadline& deadline = settle_deadlines_[channel];
  if (rate == RATE_NO_LOCK) {
    deadline.Stop();
  } else if (rate != rates_[channel]) {
    deadline.Start(now, SETTLE_MS);
  }
  rates_[channel] = rate;
  return deadline.Passed(now);
}

void CFLinkZMXInput::ReportSettledChanges(bool settled, u32 now) {
  if (settled) group_deadline_.StartIfIdle(now, GROUP_MS);
  if (group_deadline_.Passed(now)) {
    group_deadline_.Stop();
    if (settled) {
      snmp_trap_input_card_status(GetIndex(), true);
      trap_hold_deadline_.Start(now, TRAP_HOLD_MS);
      settle_deadlines_ = {};
    }
  }
  if (trap_hold_deadline_.Passed(now)) {
    snmp_trap_input_card_status(GetIndex(), false);
    trap_hold_deadline_.Stop();
  }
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
