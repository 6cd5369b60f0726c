// The router's start-up, on the thread "FLNK", and what it answers straight from its configuration.
#include "base/bytes.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "kernel/trace.h"
#include "net/netcfg.h"
#include "router/cards/zmx_router.h"
#include "router/config/config_manager.h"
#include "router/fans/zmx_fan_controller.h"
#include "router/flink/straps.h"

namespace zmx {
namespace {

constexpr u32 DIP_SWITCH_POLL_MS = 1000;
constexpr u32 CONFIG_POLL_MS = 2;
constexpr u8 CONTROLLERS_PER_FRAME = 2;

}  // namespace

// Runs the start-up in order and returns only when the DIP switch is on and a configuration is
// active. Either wait can last indefinitely.
void CZMXRouter::Initialise() {
  trace_printf(TRACE_FLINK, "Initialising ZMX Router...\n");
  // The switch is read again each second, so the start goes on without a restart once it is set.
  while (!router_enabled_by_dip_switch()) {
    puts("ZMX-FC: DIP1 Down - Router functions disabled");
    sleep_ms(DIP_SWITCH_POLL_MS);
  }

  const u8 address = read_controller_address();
  // Addresses 6 and 7 both give frame 3.
  own_frame_ = address / CONTROLLERS_PER_FRAME;
  xpt_fan_presets_ = ReadXptFanPresets();
  configs_[active_config_].SetDefaults();
  // The server is handed the client here, though the client's own Init follows only after the
  // configuration is active.
  card_server_.Init(own_frame_, card_client_);
  printf("CZMXRouter::Initialise... Frame %d FC %x\n", own_frame_, address);
  multimaster_.Init(address, this);
  InitialiseCardTable();

  // Without a good file this waits until one is uploaded.
  configManagerReload();
  while (!ActivatePendingConfig()) sleep_ms(CONFIG_POLL_MS);
  puts("activated initial config");

  card_client_.Init(&card_server_, own_frame_);
  CZMXFanController& fans = CZMXFanController::Instance();
  fans.Init(this);
  SetTemperatureTolerance(fans.GetTolerance());
  puts("initialised fan controller");
}

bool CZMXRouter::IsPriorityOutput(u16 output) const {
  // The range check comes first, as it guards the array index.
  return output < MAX_ZMX_TOTAL_OUTPUTS && GetActiveConfig().outputXptPriority[output] == 1;
}

CardNetSettings CZMXRouter::GetConfiguredNetSettings(u8 frame, u8 card_number) {
  CardNetSettings settings;
  // The highest byte goes first: 0xFFFFFF00 is stored as 255, 255, 255, 0.
  store_be32(settings.mask.data(), netcfg_get_netmask(NETWORK_BACKPLANE_B));
  store_be32(settings.gateway.data(), netcfg_get_gateway());
  store_be32(settings.broadcast.data(), netcfg_get_broadcast(NETWORK_BACKPLANE_B));
  // An unknown frame or card still gets the common settings, with ip and mac left as
  // CardNetSettings starts them.
  if (frame >= MAX_FRAMES || card_number >= PHYSICAL_MAP.size()) return settings;

  // The configuration and the card server both go by this address, not by the card number.
  const u8 address = PHYSICAL_MAP[card_number];
  store_be32(settings.ip.data(), GetActiveConfig().cardIp[frame][address]);
  if (address < CZmxCardServer::MAX_CARD_ADDR)
    settings.mac = card_server_.GetMACAddress(frame, address).value_or(RpcMacAddress{});
  return settings;
}

}  // namespace zmx
