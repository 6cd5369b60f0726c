/*
 * Polls the two uplink PHYs and the three switch chips from one thread and passes on what changed.
 * Each pass first copies the PHY states into the override registers and LEDs, then reads each
 * chip's links, refreshes its address snapshot and flushes the addresses on card ports whose link
 * changed. Only this thread writes uplink_states and links_up; others read the links through
 * switch_port_link_up. The mutex is taken for single steps, so a pass must start without it.
 */
#include "board/switch/link_monitor.h"

#include "board/panel/leds.h"
#include "board/switch/address_table.h"
#include "board/switch/phy.h"
#include "kernel/timeout.h"
#include "kernel/trace.h"

namespace zmx {
namespace {

constexpr int MONITOR_PRIORITY = 29;
constexpr u32 MONITOR_STACK_SIZE = 0x8000;
constexpr u32 MONITOR_PERIOD_MS = 1000;

constexpr u32 PHY_STATUS = 1;
constexpr u16 PHY_LINK_UP = 0x0004;
constexpr u32 PHY_RESOLVED_STATUS = 17;
constexpr u16 PHY_SPEED_AND_DUPLEX = 0xE000;
constexpr int PHY_TO_OVERRIDE_SHIFT = 12;  // The override register codes both in the same way.

struct Uplink {
  SwitchPort port;
  Led link_led;
  Led gigabit_led;
};
// Indexed by PHY number, so the rows must stay in the order of BUSES in phy.cpp.
constexpr std::array<Uplink, PHY_COUNT> UPLINKS = {
    {{REAR_UPLINK, LED_REAR_LINK, LED_REAR_GIGABIT}, {FRONT_UPLINK, LED_FRONT_LINK, LED_FRONT_GIGABIT}}};

kthread monitor_thread;
std::array<u8, PHY_COUNT> uplink_states;  // As last written to the override registers.

// A word for each chip with one writer, so it is read without a lock.
std::array<u32, SWITCH_CHIP_COUNT> links_up;

// A PHY that does not answer has no link.
u8 read_uplink_state(u32 phy) {
  u8 state = switch_reg::OVERRIDE_ENABLE;
  const std::optional<u16> status = mii_read(phy, PHY_STATUS);
  const std::optional<u16> resolved = status ? mii_read(phy, PHY_RESOLVED_STATUS) : std::nullopt;
  if (!resolved) return state;

  // Bits 15 to 13 land on bits 3 to 1: 0xA000 becomes 0x0A, gigabit and full duplex. With enable
  // and link the state is 0x4B.
  state |= static_cast<u8>((*resolved & PHY_SPEED_AND_DUPLEX) >> PHY_TO_OVERRIDE_SHIFT);
  if ((*status & PHY_LINK_UP) != 0) state |= switch_reg::OVERRIDE_LINK;
  return state;
}

void follow_uplink(u32 phy) {
  const u8 state = read_uplink_state(phy);
  // The stored states start at zero while a fresh one has at least OVERRIDE_ENABLE, so the first
  // pass always writes the register.
  const u8 changed = state ^ uplink_states[phy];
  if (changed == 0) return;
  uplink_states[phy] = state;

  const Uplink& uplink = UPLINKS[phy];
  {
    const MutexLock hold(switch_mutex);
    switch_reg_transfer(uplink.port.chip, switch_reg::state_override(uplink.port.port), state);
  }

  const bool up = (state & switch_reg::OVERRIDE_LINK) != 0;
  led_set(uplink.link_led, up);
  // The speed bits may say gigabit while the link is down, so the LED needs both.
  led_set(uplink.gigabit_led,
          up && (state & switch_reg::OVERRIDE_SPEED_MASK) == switch_reg::OVERRIDE_GIGABIT);
  if ((changed & switch_reg::OVERRIDE_LINK) != 0)
    trace_printf(TRACE_ETH_PORT_STATUS, "Physical Port %d - Link %s\n\r\n\r", phy + 1, up ? "Up" : "Down");
}

void trace_link_changes(u32 chip, u32 changed) {
  for (u32 port = 0; port < SWITCH_PORT_COUNT; ++port) {
    if ((changed >> port & 1) == 0) continue;
    const char* state = switch_port_link_up({chip, port}) ? "up" : "down";
    if (port < SWITCH_CARD_PORT_COUNT)
      trace_printf(TRACE_ETH_PORT_STATUS, "Flink Card Address: 0x%x BC port is %s\n\r",
                   SWITCH_PORT_MAP[chip][port], state);
    else
      trace_printf(TRACE_ETH_PORT_STATUS, "Chip %d Port %d=%s\n", chip, port, state);
  }
}

// Returns the card ports whose link changed. What is known of a chip that fails is left as it was.
u32 follow_chip(u32 chip) {
  const std::optional<u64> links = switch_reg_read_retrying(chip, switch_reg::LINKS_UP);
  if (!links) return 0;

  const u32 changed = (static_cast<u32>(*links) & SWITCH_ALL_PORTS) ^ links_up[chip];
  // Must precede trace_link_changes, which reads the new state back. Stored 0x5 and read 0x6 give
  // changed 0x3, and 0x5 ^ 0x3 is 0x6.
  links_up[chip] ^= changed;
  trace_link_changes(chip, changed);

  if (const std::optional<ChipAddresses> found = switch_search_addresses(chip, links_up[chip]))
    switch_store_snapshot(chip, *found);
  return changed & SWITCH_CARD_PORTS;
}

void monitor_pass() {
  for (u32 phy = 0; phy < PHY_COUNT; ++phy) follow_uplink(phy);

  u32 changed = 0;
  // The masks of all chips are merged and the flush goes to every chip: a change on port 3 of one
  // also clears port 3 of the other two.
  for (u32 chip = 0; chip < SWITCH_CHIP_COUNT; ++chip) changed |= follow_chip(chip);
  if (changed == 0) return;

  // A card that was swapped must not answer to its predecessor's address.
  trace_printf(TRACE_ETH_PORT_STATUS, "Fast aging enabled %x\n", changed);
  const MutexLock hold(switch_mutex);
  switch_forget_addresses(changed);
}

[[noreturn]] int monitor_main(void* /*unused*/) {
  for (;;) {
    monitor_pass();
    // Sleeping after the work makes the period a second plus the length of the pass, which a dead
    // chip stretches by seconds.
    sleep_ms(MONITOR_PERIOD_MS);
  }
}

}  // namespace

void switch_monitor_start() {
  kthread_create(&monitor_thread, "bcm", MONITOR_PRIORITY, monitor_main, nullptr, MONITOR_STACK_SIZE);
}

bool switch_port_link_up(SwitchPort port) {
  return port.chip < SWITCH_CHIP_COUNT && port.port < SWITCH_PORT_COUNT &&
         (links_up[port.chip] >> port.port & 1) != 0;
}

bool switch_bnet_rear_link_up() { return switch_port_link_up(REAR_UPLINK); }
bool switch_bnet_front_link_up() { return switch_port_link_up(FRONT_UPLINK); }

}  // namespace zmx
