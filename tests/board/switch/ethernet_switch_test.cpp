// The switch chips: VLANs by control, the uplinks' PHYs, learnt addresses, dead chips and the console pages.
#include "board/switch/ethernet_switch.h"

#include <gtest/gtest.h>

#include "board/panel/leds.h"
#include "board/switch/address_table.h"
#include "kernel/trace.h"
#include "sim/board/peripherals.h"
#include "sim/frame/card_cage.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using Fault = sim::SwitchChip::Fault;

// Card position 0 has F-Link address 0x20 and hangs on the last card port of the first chip.
constexpr u32 CARD_ADDRESS = 0x20;
constexpr u32 CARD_PORT = 23;
constexpr sim::MacAddress CARD_MAC = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// The same address with its bytes reversed, which is how the driver keeps it.
constexpr LearntMac CARD_MAC_AS_LEARNT = {0x55, 0x44, 0x33, 0x22, 0x11, 0x02};

// Long enough for the switch thread to go round once. Changes made in the chips are visible to the
// driver only after that.
constexpr sim::Time PASS = 1100ms;

class Switches : public testing::Test {
 protected:
  Switches() {
    board.Run(switch_init);
    board.RunFor(PASS);
  }

  sim::SwitchChip& chip(size_t index) { return chips.switches[index]; }

  void HearFromCard() {
    // This puts the address in the chip's own table. The pass that follows lets the driver read it
    // from there.
    chip(0).Learn(CARD_PORT, CARD_MAC);
    board.RunFor(PASS);
  }

  CardMac FindMac(u32 address, const LearntMac& mac = CARD_MAC_AS_LEARNT) {
    CardMac result{};
    board.Run([&] { result = switch_find_card_mac(address, mac); });
    return result;
  }

  u32 UplinkLeds() {
    // The driver only sets the state of the LEDs, and the panel shows it after a pass. The shift
    // then puts the rear link's LED at bit 0.
    board.Run(led_update);
    return chips.panel.leds() >> LED_REAR_LINK;
  }

  Board board;
  sim::Peripherals& chips = board.top().peripherals();
};

TEST_F(Switches, VlansFollowTheInControlState) {
  struct Row {
    bool in_control;
    size_t chip;
    std::array<u32, 4> vlans;  // Of the card ports, then of ports 24-26.
  };
  // Bit n stands for port n. In control, a card port of the first chip has 0x07000000, so it
  // reaches ports 24 to 26 but no other card. Port 24 has 0x06FFFFFF, which is all but itself. On
  // standby the card ports reach nothing.
  const Row rows[] = {
      {true, 0, {0x07000000, 0x06FFFFFF, 0x05FFFFFF, 0x03FFFFFF}},
      {true, 2, {0x06000000, 0, 0x04FFFFFF, 0x02FFFFFF}},
      {false, 0, {0, 0x06000000, 0x05000000, 0x03000000}},
      {false, 1, {0, 0, 0x04000000, 0x02000000}},
  };
  bool was_in_control = false;
  for (const Row& row : rows) {
    // Gives the chip an address to forget. It is learnt again for each row, so each row shows for
    // itself whether the table was cleared.
    chip(1).Learn(25, CARD_MAC);
    board.Run([&] { switch_setup_vlans(row.in_control); });

    // The 24 card ports share the first entry, and ports 24, 25 and 26 use entries 1, 2 and 3.
    for (unsigned port = 0; port < 27; ++port)
      EXPECT_EQ(chip(row.chip).Vlan(port), row.vlans[port < 24 ? 0 : port - 23]) << port;
    EXPECT_EQ(chip(row.chip).Register(0, 0, 1), 0xF3u);
    // The table is cleared just when the state changes, in the first and third rows. Setting the
    // same state again keeps what was learnt.
    EXPECT_EQ(chip(1).learnt() == 0, row.in_control != was_in_control);
    was_in_control = row.in_control;
  }
}

TEST_F(Switches, UplinksFollowTheirPhys) {
  EXPECT_TRUE(switch_bnet_rear_link_up());
  EXPECT_FALSE(switch_bnet_front_link_up());
  EXPECT_TRUE(switch_port_link_up({1, 25}));
  EXPECT_EQ(UplinkLeds(), 0b0011u);

  // The link messages checked below are printed only with this trace bit set.
  trace_mask = TRACE_ETH_PORT_STATUS;
  chips.rear_phy.SetLink(sim::Phy::Link::DOWN);
  chips.front_phy.SetLink(sim::Phy::Link::MBIT_100);
  board.RunFor(PASS);
  EXPECT_FALSE(switch_bnet_rear_link_up());
  EXPECT_TRUE(switch_bnet_front_link_up());
  EXPECT_EQ(chip(2).Register(0, 0xBA, 1), 0x47u);
  // The front link at 100 Mbit lights one LED, where the rear link lit two at the start.
  EXPECT_EQ(UplinkLeds(), 0b0100u);
  EXPECT_TRUE(board.console().Contains("Physical Port 1 - Link Down"));
  EXPECT_TRUE(board.console().Contains("Chip 2 Port 26=up"));
}

TEST_F(Switches, AnAbsentPhyHasNoLink) {
  // A PHY that does not answer makes its reads time out, which must count as no link. Once it
  // answers again, the next pass finds the link.
  chips.rear_phy.SetAbsent(true);
  board.RunFor(PASS);
  EXPECT_TRUE(board.console().Contains("Turn Around Timeout (1)"));
  EXPECT_FALSE(switch_bnet_rear_link_up());
  EXPECT_EQ(UplinkLeds(), 0u);

  chips.rear_phy.SetAbsent(false);
  board.RunFor(PASS);
  EXPECT_TRUE(switch_bnet_rear_link_up());
}

TEST_F(Switches, KnowTheAddressOnACardPortWhileItsLinkIsUp) {
  EXPECT_EQ(FindMac(CARD_ADDRESS), CardMac::NOT_LEARNT);
  // An address on port 25, which is no card port. It must not be taken for the card's, and it must
  // outlast the card's removal.
  chip(0).Learn(25, {2, 0, 0, 0, 0, 1});
  HearFromCard();
  EXPECT_EQ(FindMac(CARD_ADDRESS), CardMac::SAME);
  // The bytes in wire order do not match the reversed ones that were learnt.
  EXPECT_EQ(FindMac(CARD_ADDRESS, CARD_MAC), CardMac::DIFFERENT);
  for (const u32 address : {0x40, 0x66, 0x70, 0x80}) EXPECT_EQ(FindMac(address), CardMac::NO_PORT);

  board.Run(switch_print_arl);
  // The page counts chips and ports from 1, so port 23 of chip 0 is shown as 1 and 24.
  EXPECT_TRUE(board.console().Contains("Address\n 1      24      02-11-22-33-44-55 (0x0)\n"));

  board.cards().card(1).Pull();
  board.RunFor(PASS);
  // There are 72 card positions, 24 on each of three chips. Only the pulled card, at position 0,
  // may have lost its link.
  for (u32 position = 0; position < 72; ++position)
    EXPECT_EQ(switch_port_link_up(*switch_find_card_port(position)), position != 0);
  EXPECT_EQ(FindMac(CARD_ADDRESS), CardMac::NOT_LEARNT);
  // The one left is the address on port 25: only the pulled card's port was cleared.
  EXPECT_EQ(chip(0).learnt(), 1u);
}

TEST_F(Switches, ADeadChipIsReportedAndHangsNothing) {
  HearFromCard();
  chip(0).SetFault(Fault::DEAD);
  // The dead chip cannot report that this card has gone, so its last known link and address stay.
  board.cards().card(1).Pull();
  board.cards().card(54).Pull();  // On the second chip.
  ASSERT_TRUE(board.console().WaitFor("F 1\n", 30s));
  board.RunFor(100ms);

  EXPECT_TRUE(switch_port_link_up({0, CARD_PORT}));
  EXPECT_EQ(FindMac(CARD_ADDRESS), CardMac::SAME);
  // The second chip is still read, so the pull of its card is noticed in spite of the dead one.
  EXPECT_FALSE(switch_port_link_up({1, 0}));
  // The time limit is the point: with a chip that never answers, a change of control must still
  // end soon.
  board.Run([] { switch_setup_vlans(true); }, 100ms);
}

TEST_F(Switches, ASearchThatNeverEndsIsGivenUp) {
  chip(0).SetFault(Fault::ENDLESS_SEARCH);
  // The 50 bounds the search, and false tells the caller that it was given up.
  board.Run([] { EXPECT_FALSE(switch_search_addresses(0, SWITCH_CARD_PORTS, 50)); });

  // The thread's own search takes much longer to give up, and a change of control need not wait for it.
  board.RunFor(1s);
  board.Run([] { switch_setup_vlans(true); }, 100ms, 12);
}

TEST_F(Switches, ConsolePagesShowWhatTheChipsHold) {
  // Card position 0 hangs on port 23, so this bit makes row 0 of the status page show "Paused".
  chip(0).SetRegister(0x01, 0x20, 4, 1 << CARD_PORT);
  // An eight-byte counter is printed in hex as two halves, here 12 and 34.
  chip(0).SetRegister(0x50 + CARD_PORT, 0x44, 8, 0x1200000034);
  chip(0).SetRegister(0x50 + CARD_PORT, 0x08, 4, 0xABC);
  chip(0).sensor.count = 90;
  chip(1).sensor.count = 0;
  board.Run([] {
    switch_print_temperatures();
    switch_print_port_status();
    switch_dump_mib(0);
    // There is no position 73, so nothing is printed and "<Chip" appears only once.
    switch_dump_mib(73);
    switch_set_repeater_mode(true);
  });

  const Console& console = board.console();
  EXPECT_TRUE(console.Contains("   78 C    \t    89 C   \t   45 C \n"));
  EXPECT_TRUE(console.Contains("Pause\n   0    100    Full  Paused\n   1    100    Full  No Pause\n"));
  EXPECT_EQ(console.Count(" Full "), 72u);
  EXPECT_EQ(console.Count("<Chip"), 1u);
  EXPECT_TRUE(console.Contains("<Chip 1, Channel 23>\n\nRxOctets:"));
  EXPECT_TRUE(console.Contains("      12       34 TXOctets:"));
  EXPECT_TRUE(console.Contains("     abc\nRxQoSQPkt:"));
  EXPECT_EQ(chip(2).Register(0, 3, 1), 0x20u);
}

TEST(SwitchPorts, AreFoundByPositionOrAboveThatByAddress) {
  EXPECT_EQ(switch_find_card_port(8), (SwitchPort{0, 3}));
  EXPECT_EQ(switch_find_card_port(71), (SwitchPort{2, 18}));
  // 0x69 is an address, being above the last position, 71, and it leads to the same port as that
  // position.
  EXPECT_EQ(switch_find_card_port(0x69), (SwitchPort{2, 18}));
  // Too high for a position and not the address of a card either, so there is no port.
  EXPECT_EQ(switch_find_card_port(73), std::nullopt);
}

}  // namespace
}  // namespace zmx::test
