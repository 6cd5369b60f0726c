// The menus that keep settings.

#include "sim/peers/host.h"
#include "tests/manage/menus/operator.h"

namespace zmx::test {
namespace {

struct Change {
  Words menu;
  std::string entry;
  Words answers;
  std::string shown;  // In that menu, afterwards.
};

const Words NETWORK = {"Network Configuration"};
const Words PORT_2 = {"Serial Port Setup", "Serial Port 2 Setup"};
const Words TRAPS = {"SNMP Setup", "Trap Setup"};
const Words COMMUNITIES = {"SNMP Setup", "Community Setup"};
const Words XPT_FANS = {"Monitor and Control", "XPT Fan Speed Control"};
const Words SYSLOG = {"Engineering/Debug", "System Log", "Setup System Log"};

TEST(SettingMenus, SavedSettingsSurviveARestart) {
  const Change changes[] = {
      {NETWORK, "Set IP Address 1", {"10.10.0.77"}, " ip address:        10.10.0.77\n"},
      {NETWORK, "Set Netmask 2", {"255.255.255.128"}, " netmask address 2: 255.255.255.128\n"},
      {NETWORK, "Set Multicast Address 3", {"239.1.2.3"}, " multicast address 3: 239.1.2.3\n"},
      {NETWORK, "Set Gateway", {"10.10.0.250"}, " gateway:           10.10.0.250\n"},
      {NETWORK, "Set remote IP Address", {"10.10.1.9"}, " remote address:    10.10.1.9\n"},
      {NETWORK, "Enable Network 3", {"N"}, " network 3 (backplane 'A') is disabled\n"},
      {PORT_2, "Set baud rate", {"4"}, " Baud Rate:    38400\n"},
      {PORT_2, "Set parity", {"3"}, " Parity:       Odd \n"},
      {PORT_2, "Set standard", {"2"}, " Standard:     RS 422\n"},
      {TRAPS, "Set Trap IP Address", {"10.10.0.250"}, "Trap Destination 1: 10.10.0.250\n"},
      {COMMUNITIES, "Set read-write community", {"fifteen-letters"}, "community: ***************\n"},
      {{"Monitor and Control", "Fan Speed Control"}, "Fixed Fan Speed", {"9"}, "fixed speed 9\n"},
      {XPT_FANS, "Set XPT Target Temperature", {"63"}, "63"},
      {{"Engineering/Debug", "Redundancy Information"}, "Enable automatic failover", {"n"}, ": Disabled \n"},
      {SYSLOG, "Set Server IP", {"10.10.0.99"}, "10.10.0.99"},
      {SYSLOG, "Set Server Port", {"6015"}, "601\n"},
  };
  Frame frame(NormalStart());
  Operator op(frame);
  for (const Change& change : changes) {
    EXPECT_THAT(op.Open(change.menu), Not(HasSubstr(change.shown)));
    op.Choose(change.entry, change.answers);
    op.Say("s");
    EXPECT_NE(op.title(), change.menu.back());
  }

  op.Reboot();
  EXPECT_EQ(frame.top().boots(), 2u);
  for (const Change& change : changes) EXPECT_THAT(op.Open(change.menu), HasSubstr(change.shown));
  op.Open({"Serial Port Setup"});
  EXPECT_THAT(op.Choose("Show all setups"), HasSubstr("   1     9600      8      1     None     RS 232\n"
                                                      "   2    38400      8      1     Odd      RS 422\n"));
  frame.host().Ping(0x0A0A004D, sim::Bytes(8));
  frame.RunFor(1s);
  EXPECT_EQ(frame.host().echo_replies().size(), 1u);

  op.Open({"Engineering/Debug"});
  op.Choose("Dump NV cache");
  EXPECT_THAT(frame.console().history(), Not(HasSubstr("fifteen")));
  EXPECT_THAT(frame.console().history(), Not(HasSubstr("66 69 66 74")));
}

TEST(SettingMenus, LeavingDropsChoicesButForTheNetworks) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  op.Open(NETWORK);
  EXPECT_THAT(op.Say("s"), HasSubstr("No changes, not saving."));

  for (const Change& change : {Change{PORT_2, "Set number of data bits", {"1"}, " Data Bits:    7\n"},
                               Change{TRAPS, "Set Trap IP Address", {"1.2.3.4"}, "1: 1.2.3.4\n"},
                               Change{COMMUNITIES, "Set read-only community", {""}, "only community: \n"},
                               Change{NETWORK, "Set Gateway", {"1.2.3.4"}, "gateway:           1.2.3.4\n"}}) {
    op.Open(change.menu);
    EXPECT_THAT(op.Choose(change.entry, change.answers), HasSubstr(change.shown));
    EXPECT_EQ(op.Open(change.menu).find(change.shown) != std::string::npos, change.menu == NETWORK);
  }
}

TEST(SettingMenus, ShowTheNetworksAndTheLinesAsTheyAre) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  const std::string border = " ------------------------------------------------ \n";
  EXPECT_THAT(op.Open(NETWORK), HasSubstr(border +
                                          " network 2 (inter FC) is enabled\n"
                                          " ip address 2:      10.10.1.201\n"
                                          " netmask address 2: 255.255.255.0\n"
                                          " multicast address 2: 0.0.0.0\n" +
                                          border +
                                          " network 3 (backplane 'A') is enabled\n"
                                          " ip address 3:      10.10.2.201\n"
                                          " netmask address 3: 255.255.255.0\n"
                                          " multicast address 3: 0.0.0.0\n" +
                                          border + "(1) Set IP Address 1\n"));

  // Only the two lines on the FPGA have their interrupt tested.
  const std::string lines = border +
                            " Baud Rate:    9600\n Data Bits:    8\n Parity:       None\n"
                            " Stop Bits:    1\n Standard:     RS 232\n" +
                            border;
  EXPECT_THAT(op.Open({"Serial Port Setup", "Serial Port 1 Setup"}),
              HasSubstr(border + "Testing IRQ1\n" + lines));
  EXPECT_THAT(op.Open(PORT_2), HasSubstr(border + "Testing IRQ2\n" + lines));
  const std::string third = op.Open({"Serial Port Setup", "Serial Port 3 Setup"});
  EXPECT_THAT(third, HasSubstr(border + lines));
  EXPECT_THAT(third, Not(HasSubstr("Testing IRQ")));
}

TEST(SettingMenus, KeepsFiveDistinctTrapDestinationsInOrder) {
  Frame frame(UpgradeStart());
  Operator op(frame);
  op.Open(TRAPS);
  EXPECT_THAT(op.Choose("Remove Trap IP Address"), HasSubstr("no trap destinations specified"));
  for (const char* host : {"1", "2", "2", "3", "4", "5"})
    op.Choose("Set Trap IP Address", {std::string("10.0.0.") + host});
  EXPECT_THAT(op.Choose("Set Trap IP Address"), HasSubstr("ERR - maximum 5 trap destinations allowed"));
  EXPECT_THAT(op.Choose("Remove Trap IP Address", {"6"}), HasSubstr("unassigned trap position"));
  op.Choose("Remove Trap IP Address", {"2"});
  op.Say("S");
  EXPECT_THAT(op.Open(TRAPS), HasSubstr("Trap Destination 1: 10.0.0.1\nTrap Destination 2: 10.0.0.3\n"
                                        "Trap Destination 3: 10.0.0.4\nTrap Destination 4: 10.0.0.5\n---"));
}

TEST(SettingMenus, TheConsoleLogShowsTheRunBefore) {
  Frame frame(UpgradeStart());
  frame.ExpectPanic();
  Operator op(frame);
  op.Open({"Engineering/Debug"});
  op.Choose("Stop", {"Y"});
  op.Choose("Stop");
  frame.console().Clear();
  frame.console().Type("y\r");

  Operator after_restart(frame);
  EXPECT_EQ(frame.top().boots(), 2u);
  after_restart.Open({"Engineering/Debug", "Console Log"});
  EXPECT_THAT(after_restart.Choose("Show previous session log"), HasSubstr("Stop from menu"));
  EXPECT_THAT(after_restart.Choose("Show current session log"), Not(HasSubstr("Stop from menu")));
}

}  // namespace
}  // namespace zmx::test
