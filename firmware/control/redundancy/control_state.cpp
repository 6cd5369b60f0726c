/*
 * Moves the card in and out of control, and keeps the auto failover option and the card's
 * identifier. `fc_set_in_control` carries a change to the platform services, the Ethernet switch,
 * the serial lines, the recorded flag and the control word. At start a short thread loads the
 * option, puts the card out of control and writes the slot, and only then marks the redundancy
 * start as done.
 */
#include "control/redundancy/control_state.h"

#include "board/address_map.h"
#include "board/card_state.h"
#include "board/panel/leds.h"
#include "board/parallel_port.h"
#include "board/platform_services.h"
#include "board/switch/ethernet_switch.h"
#include "control/ports/serial_lines.h"
#include "control/tlink/tlink_slave.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "net/netcfg.h"
#include "report/fault_events.h"
#include "router/flink/straps.h"
#include "router/take/references.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

constexpr int THREAD_PRIORITY = 14;
constexpr u32 THREAD_STACK_SIZE = 0x8000;

constexpr Register<u32> SLOT_SELECT = fpga_word(1);
constexpr Register<u32> CONTROL_WORD = fpga_word(796);
constexpr u32 SLOT_STRAP_PIN = port_pin(7);  // On port A.

// The first frame's controllers set the frame counts for all.
constexpr u8 CONTROLLERS_PER_FRAME = 2;

kthread redundancy_thread_rec;
bool auto_failover = false;
bool take_control_requested = false;
std::optional<u64> uid;

// The flag is raised once the lines are ours, and lowered before they are given up.
void go_in_control() {
  tlink_slave_reset();
  switch_setup_vlans(true);
  serSetInControl(true);
  record_in_control(true);
  // Addresses 0 and 1 belong to the first frame. A controller at address 2 goes in control without
  // becoming the master of the frame sync.
  frame_sync_set_master(controller_address() < CONTROLLERS_PER_FRAME);
}

void go_out_of_control() {
  record_in_control(false);
  switch_setup_vlans(false);
  serSetInControl(false);
  frame_sync_set_master(false);
}

int redundancy_thread(void* /*unused*/) {
  fc_control_init();
  fc_set_in_control(false);
  led_off(LED_IN_CONTROL);
  port_a.MakeInputs(SLOT_STRAP_PIN);
  fc_slot_select_write();
  mark_redundancy_started();
  return 1;
}

}  // namespace

void redundancy_start() {
  kthread_create(&redundancy_thread_rec, "FC Redundancy", THREAD_PRIORITY, redundancy_thread, nullptr,
                 THREAD_STACK_SIZE);
}

void fc_set_in_control(bool on) {
  CPlatformServices::SetInControl(on);
  on ? go_in_control() : go_out_of_control();
  fpga.Write(CONTROL_WORD, on ? 1 : 0);
  snmp_trap_in_control(on);
}

void fc_control_init() {
  take_control_requested = false;
  const std::optional<bool> stored = fc_stored_auto_failover();
  // A missing option counts as enabled and is written back for the next start. If that write
  // fails, it is only reported, and the option still holds for this run.
  auto_failover = stored.value_or(true);
  if (!stored) {
    puts("Auto failover option not found. Set to default");
    if (!fc_store_auto_failover(auto_failover)) puts("Error in updating the auto failover option");
  }
  printf("FC Redundancy: %s\n", auto_failover ? "Enabled" : "Disabled");
}

void fc_slot_select_write() {
  fpga.Write(SLOT_SELECT, fc_is_top_card() ? 0 : 1);
  sleep_ms(1);
}

bool fc_auto_failover_enabled() { return auto_failover; }

void fc_set_auto_failover(bool enabled) { auto_failover = enabled; }

std::optional<bool> fc_stored_auto_failover() {
  u8 option;
  if (settings_read(&option, sizeof option, PRESET_AUTO_FAILOVER) != sizeof option) return std::nullopt;
  return option != 0;
}

// Changes the stored option only. The running value is changed by `fc_set_auto_failover`, so a
// caller who wants both must call both.
bool fc_store_auto_failover(bool enabled) {
  const u8 option = enabled ? 1 : 0;
  return settings_write(&option, sizeof option, PRESET_AUTO_FAILOVER) == 0;
}

// False means that the card is already in control, and nothing is recorded. A recorded request is
// cleared only by `fc_control_init`.
bool fc_request_take_control() {
  if (fc_is_in_control()) return false;
  take_control_requested = true;
  return true;
}

bool fc_take_control_requested() { return take_control_requested; }

bool fc_remote_available() { return false; }

u64 fc_read_uid() {
  if (!uid) {
    u64 id = 0;
    // The first byte ends up highest: 02 00 00 00 00 05 becomes 0x020000000005. The result is kept
    // in `uid`, so later calls neither read nor print.
    for (const u8 byte : netcfg_get_mac(NETWORK_BACKPLANE_A)) id = id << 8 | byte;
    uid = id;
    printf("FC pri %08x UID %016qx\n", 0, id);
  }
  return *uid;
}

}  // namespace zmx
