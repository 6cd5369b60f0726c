/*
 * Brings the three switch chips up and decides which port may forward to which. switch_init
 * prepares the SPI lines, writes each chip's fixed port states, sets up the PHY lines and only
 * then starts the monitor thread, which uses both links. It leaves the chips in MODE_SETTING_UP;
 * switch_setup_vlans writes the forwarding masks and then MODE_RUNNING. Register writes here run
 * under switch_mutex, which also guards the remembered control state.
 */
#include "board/switch/ethernet_switch.h"

#include "board/card_slots.h"
#include "board/switch/link_monitor.h"
#include "board/switch/phy.h"
#include "board/switch/port_map.h"
#include "kernel/print.h"
#include "kernel/trace.h"

namespace zmx {
namespace {

bool vlans_in_control = false;  // Under the switch mutex.

// The chain between the chips is always up; an uplink is down until its PHY says otherwise.
u8 initial_gigabit_state(SwitchPort at) {
  using namespace switch_reg;
  // 0x40 | 0x08 | 0x02 gives 0x4A for an uplink; a chain port adds 0x01 and starts as 0x4B.
  const bool uplink = at == REAR_UPLINK || at == FRONT_UPLINK;
  return OVERRIDE_ENABLE | OVERRIDE_GIGABIT | OVERRIDE_FULL_DUPLEX | (uplink ? 0 : OVERRIDE_LINK);
}

void set_up_chip(u32 chip) {
  using namespace switch_reg;
  const MutexLock hold(switch_mutex);
  switch_reg_transfer(chip, MODE, MODE_SETTING_UP);
  for (u32 port = 0; port < SWITCH_CARD_PORT_COUNT; ++port)
    switch_reg_transfer(chip, phy_control(port), PHY_FIXED_100_FULL);
  switch_reg_transfer(chip, state_override(SWITCH_MII_PORT), OVERRIDE_MII_PORT);
  for (const u32 port : SWITCH_GIGABIT_PORTS)
    switch_reg_transfer(chip, state_override(port), initial_gigabit_state({chip, port}));
  for (u32 port = 0; port < SWITCH_PORT_COUNT; ++port) switch_reg_transfer(chip, port_control(port), 0);
}

// The controller and the gigabit ports always reach each other. The cards reach those, never one another,
// and only while this controller is in control.
u32 vlan_of(SwitchPort at, bool in_control) {
  u32 trunk = SWITCH_ALL_PORTS & ~SWITCH_CARD_PORTS;
  // The trunk is bits 24 to 26, 0x07000000; chips 1 and 2 lose bit 24, as no controller sits
  // there.
  if (at.chip != CONTROLLER_PORT.chip) trunk &= ~(1u << SWITCH_MII_PORT);

  const u32 self = 1u << at.port;
  if ((self & SWITCH_CARD_PORTS) != 0) return in_control ? trunk : 0;
  if ((self & trunk) == 0) return 0;
  // A port never lists itself. Port 25 of chip 1 gets 0x04FFFFFF in control and 0x04000000
  // otherwise.
  return (trunk & ~self) | (in_control ? SWITCH_CARD_PORTS : 0);
}

void trace_vlan(u32 port, u32 vlan) {
  if (port < SWITCH_CARD_PORT_COUNT)
    trace_printf(TRACE_ETH_PORT_STATUS, "- IO Card Port %d = 0x%08x\n\r", port, vlan);
  else if (port == SWITCH_MII_PORT)
    trace_printf(TRACE_ETH_PORT_STATUS, "- MII Port = 0x%08x\n\r", vlan);
  else
    trace_printf(TRACE_ETH_PORT_STATUS, "- GMII%d Port = 0x%08x\n\r", port - SWITCH_GIGABIT_PORTS[0], vlan);
}

void write_vlans(u32 chip, bool in_control) {
  trace_printf(TRACE_ETH_PORT_STATUS, "VLAN: Setup Switch %d\n\r", chip + 1);
  for (u32 port = 0; port < SWITCH_PORT_COUNT; ++port) {
    const u32 vlan = vlan_of({chip, port}, in_control);
    switch_reg_transfer(chip, switch_reg::vlan(port), vlan);
    trace_vlan(port, vlan);
  }
}

}  // namespace

void switch_init() {
  switch_lines_init();
  printf("Initializing BCMxxxx switches\n\r");
  for (u32 chip = 0; chip < SWITCH_CHIP_COUNT; ++chip) set_up_chip(chip);

  printf("Initialize M88E1011 (Physical Layer)\n\r");
  phy_lines_init();

  printf("Starting BCM Discovery\n\r");
  switch_monitor_start();
}

void switch_setup_vlans(bool in_control) {
  // One hold covers all three chips, so no other thread's register access lands between the mode
  // change and the last mask.
  const MutexLock hold(switch_mutex);
  switch_reg_write_all(switch_reg::MODE, switch_reg::MODE_SETTING_UP);
  for (u32 chip = 0; chip < SWITCH_CHIP_COUNT; ++chip) write_vlans(chip, in_control);
  switch_reg_write_all(switch_reg::MODE, switch_reg::MODE_RUNNING);

  // A repeated call rewrites the masks but keeps the learnt addresses. The flag starts false, so a
  // first call with false flushes nothing either.
  if (in_control == vlans_in_control) return;
  vlans_in_control = in_control;
  trace_printf(TRACE_ETH_PORT_STATUS, "Flushing ARL table on in-control change\n");
  switch_forget_addresses(SWITCH_ALL_PORTS);
}

void switch_set_repeater_mode(bool on) {
  puts(on ? "Enabling repeater mode" : "Disabling repeater mode");
  const MutexLock hold(switch_mutex);
  switch_reg_write_all(switch_reg::REPEATER, on ? switch_reg::REPEATER_ON : 0);
}

std::optional<SwitchPort> switch_find_card_port(u32 position_or_address) {
  // A number below the map's size is taken as a position, so a card whose address is that small
  // can be found only by its position.
  const bool is_position = position_or_address < PHYSICAL_MAP.size();
  return switch_port_of_address(is_position ? PHYSICAL_MAP[position_or_address] : position_or_address);
}

}  // namespace zmx
