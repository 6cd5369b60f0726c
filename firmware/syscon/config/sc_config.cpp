#include "syscon/config/sc_config.h"

namespace zmx {
namespace {

constexpr TScPortConfig DEFAULT_PORT = {
    .Baudrate = 38400,
    .Parity = 'N',
    .DataBits = 8,
    .StopBits = 1,
    .ipPort = SC_NOT_CONFIGURED,
    .anyClient = true,
    .ValidDestStart = 1,
    .ValidDestEnd = SC_MAX_DESTS,
    .ValidLevels = SC_ALL_LEVELS,
};

constexpr TScDeviceConfig DEFAULT_DEVICE = {
    .deviceTlink = SC_NOT_CONFIGURED,
    .deviceCode = SC_NOT_CONFIGURED,
    .deviceInterfaceId = SC_NOT_CONFIGURED,
    .deviceLevels = SC_ALL_LEVELS,
};

}  // namespace

void CScConfig::SetDefaults() {
  systemMode = TSystemMode::BRIDGE;
  targetZmxServer = false;
  ports.fill(DEFAULT_PORT);
  devices.fill(DEFAULT_DEVICE);
  // The crosspoints too, or what the next file leaves out would fire what the last one said.
  for (TScSalvo& salvo : salvos) {
    salvo.count = 0;
    salvo.crosspoints.fill({});
  }
  for (u32 level = 0; level < SC_MAX_LEVELS; ++level)
    TrigLev[level] = UpdateLev[level] = static_cast<TLevel>(1 << level);
}

}  // namespace zmx
