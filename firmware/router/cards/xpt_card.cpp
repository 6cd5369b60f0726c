#include "router/cards/xpt_card.h"

#include <algorithm>

#include "kernel/print.h"
#include "router/cards/card_registers.h"
#include "router/cards/flink_router.h"
#include "router/cards/router_locks.h"

namespace zmx {
namespace {

// In REG_TYPE_XPT_READINGS.
constexpr size_t FAN_SPEEDS = 0;
constexpr size_t MILLIVOLTS_LOW = 2;
constexpr size_t TEMPERATURES = 5;
constexpr size_t FIRST_FOR_PARTNER = 11;
constexpr size_t MILLIVOLTS_HIGH = 12;
constexpr size_t SECOND_FOR_PARTNER = 15;
constexpr size_t READINGS_REGISTERS = 16;

// The card measures 1V2, 3V3, 2V5.
constexpr std::array<size_t, CFLinkZMXXpt::SUPPLIES> CHANNEL_OF_SUPPLY = {0, 2, 1};

constexpr u16 RPM_PER_COUNT = 8;
constexpr u16 MAX_TEMPERATURE = 60;

}  // namespace

void CFLinkZMXXpt::Init(u8 frame, u8 address, u8 card_number, CFLinkRouter* owner) {
  CFLinkObject::Init(frame, address, card_number, owner);
  config().GetXptCardInputMap(GetXptId(), input_map_);
}

void CFLinkZMXXpt::Reset() {
  over_temperature_ = false;
  Publish({});
}

u8 CFLinkZMXXpt::GetXptId() const {
  return static_cast<u8>(GetFrame() * MAX_ZMX_XPT_IDS + GetIndex() / 2 + 1);
}

u16 CFLinkZMXXpt::GetTemperature(size_t sensor) const {
  return sensor < SENSORS ? published_.temperatures[sensor] : 0;
}
u16 CFLinkZMXXpt::GetFanSpeed(size_t fan) const { return fan < FANS ? published_.fan_speeds[fan] : 0; }
u16 CFLinkZMXXpt::GetMillivolts(size_t supply) const {
  return supply < SUPPLIES ? published_.millivolts[supply] : 0;
}

int CFLinkZMXXpt::GetOtherOutput(u16 input, u16 output) const {
  if (input < 1 || input > MAX_ZMX_XPT_INPUTS) return -1;
  const int first = input_map_[0][input - 1] - 1;
  const int second = input_map_[1][input - 1] - 1;
  if (first == output) return second;
  return second == output ? first : -1;
}

bool CFLinkZMXXpt::ReadReadings() {
  std::array<u16, READINGS_REGISTERS> registers{};
  if (!ReadBlock(REG_TYPE_XPT_READINGS, 0, registers)) return false;

  Readings readings;
  for (size_t fan = 0; fan < FANS; ++fan)
    readings.fan_speeds[fan] = registers[FAN_SPEEDS + fan] * RPM_PER_COUNT;
  for (size_t supply = 0; supply < SUPPLIES; ++supply) {
    const size_t channel = CHANNEL_OF_SUPPLY[supply];
    readings.millivolts[supply] =
        static_cast<u16>(registers[MILLIVOLTS_HIGH + channel] << 8 | registers[MILLIVOLTS_LOW + channel]);
  }
  for (size_t sensor = 0; sensor < SENSORS; ++sensor) {
    readings.temperatures[sensor] = static_cast<u8>(registers[TEMPERATURES + sensor]);
    if (readings.temperatures[sensor] > MAX_TEMPERATURE) over_temperature_ = true;
  }

  if (!TellPartner(std::array{registers[FIRST_FOR_PARTNER], registers[SECOND_FOR_PARTNER]})) return false;
  Publish(readings);
  return true;
}

// The two halves of a 576 x 576 crosspoint each need two of the other's readings.
bool CFLinkZMXXpt::TellPartner(std::span<const u16> values) const {
  if (GetCapability().outputs < SIGNALS_PER_FRAME) return true;
  return WriteBlockTo(GetAddress() ^ 1, REG_TYPE_XPT_PARTNER, 0, values, 0);
}

void CFLinkZMXXpt::Publish(const Readings& readings) {
  const CardLock hold;
  published_ = readings;
}

bool CFLinkZMXXpt::Configure() {
  WriteTimingPlanes();
  return WriteTimingPlaneMaps(MAX_ZMX_TOTAL_OUTPUTS);
}

void CFLinkZMXXpt::Service() {
  WriteConfiguration();
  WriteMonitorConfig();
  owner().RefreshOutputXpts(owner().GetMinDestination(), owner().GetMaxDestination());
  WriteFanSettings(owner().GetXptFanPresets());
}

bool CFLinkZMXXpt::WriteFanSettings(const XptFanPresets& presets) const {
  const std::array<u16, 3> registers = {presets.mode, static_cast<u16>(presets.speed),
                                        static_cast<u16>(presets.target_temperature)};
  return WriteBlock(REG_TYPE_XPT_FANS, 0, registers);
}

bool CFLinkZMXXpt::WriteConfiguration() const {
  // The card takes the map as a stream, so both halves go to the same registers.
  for (const auto& half : input_map_) {
    if (!WriteInputMap(half)) return false;
  }
  const bool enable_pins = config().xptCardInfo[GetFrame()][GetIndex() / 2].outputs != 0;
  if (enable_pins && !WriteReg(REG_TYPE_PIN_ENABLE, 0, 0)) {
    puts("REG_TYPE_PIN_ENABLE failed");
    return false;
  }
  return true;
}

// Each block starts at an input that is in use, so that a sparse map is soon sent.
bool CFLinkZMXXpt::WriteInputMap(std::span<const u16> outputs) const {
  if (relay() != nullptr) return WriteBlock(REG_TYPE_PHY_MAP, 0, outputs);

  for (u16 first = 0; first < outputs.size();) {
    if (outputs[first] == 0) {
      ++first;
      continue;
    }
    const auto count = static_cast<u16>(std::min(CARD_BLOCK_WORDS, outputs.size() - first));
    if (!WriteWords(REG_TYPE_PHY_MAP, first, outputs.subspan(first, count))) {
      printf("REG_TYPE_PHY_MAP failed %d, %d\n", first, 2 * count);
      return false;
    }
    first += count;
  }
  return true;
}

}  // namespace zmx
