// The three switch chips that join the frame's cards, this controller and the two uplinks. For threads; the
// thread "bcm" watches the links and the learnt addresses once a second.
#pragma once

#include <optional>
#include <span>

#include "arch/types.h"

namespace zmx {

struct SwitchPort {
  u32 chip = 0;
  u32 port = 0;

  bool operator==(const SwitchPort&) const = default;
};

// Sets the chips up and starts the thread.
void switch_init();

// The card ports forward only while this controller is in control. Takes about 10 ms.
void switch_setup_vlans(bool in_control);

void switch_set_repeater_mode(bool on);

// Up to 72 the argument is a card position; above, an F-Link address.
std::optional<SwitchPort> switch_find_card_port(u32 position_or_address);

// As the thread last saw it: down until its first pass.
bool switch_port_link_up(SwitchPort port);
bool switch_bnet_rear_link_up();
bool switch_bnet_front_link_up();

enum class CardMac { NO_PORT = -2, NOT_LEARNT = -1, DIFFERENT = 0, SAME = 1 };

// Compares with the address learnt on that card's port, whose least significant byte comes first.
CardMac switch_find_card_mac(u32 flink_address, std::span<const u8, 6> mac);

// Console pages.
void switch_print_temperatures();
void switch_print_port_status();
void switch_dump_mib(u32 card_position);
void switch_print_arl();

}  // namespace zmx
