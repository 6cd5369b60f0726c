// The stored addresses, and what start-up makes of them.
#include "storage/settings/settings.h"

#include "net/netcfg.h"
#include "sim/board/peripherals.h"
#include "tests/net/fixture.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

Bytes record(u16 id) {
  Bytes bytes(100);
  bytes.resize(std::max(0, nv_recall(id, bytes.data(), bytes.size())));
  return bytes;
}

TEST(NetworkSettings, ACommitTakesEffectAtTheNextStart) {
  NetBoard board;
  board.Run([] {
    EXPECT_FALSE(netcfg_set_ip("10.10.0", 0) || netcfg_set_netmask("", 0) ||
                 netcfg_set_multicast("239.1.1.1", 3));
    EXPECT_TRUE(netcfg_set_ip("10.10.0.77", 0) && netcfg_set_netmask("255.255.255.128", 0));
    EXPECT_TRUE(netcfg_set_gateway("10.10.0.1") && netcfg_set_broadcast("1.2.3.4"));
    EXPECT_TRUE(netcfg_set_multicast(" 239.1.1.1", 0) && netcfg_set_multicast("223.255.255.255", 2));
    netcfg_set_enabled(1, false);
    netcfg_set_name("not stored");
    netcfg_commit();

    Bytes expected(16);
    expected.insert(expected.end(),
                    {10, 10, 0, 77, 255, 255, 255, 128, 10, 10, 0, 1, 1, 2, 3, 4, 0, 0, 0, 0});
    EXPECT_EQ(record(6000), expected);
    EXPECT_EQ(record(6001), Bytes{});
    EXPECT_EQ(record(39), (Bytes{239, 1, 1, 1, 0, 0, 0, 0, 223, 255, 255, 255}));
  });
  EXPECT_TRUE(board.AnswersPing());

  board.PowerCycle();
  StartNetwork(board);
  for (const char* line :
       {"Multicast IP 0 valid\nMulticast IP 1 not valid\nMulticast IP 2 not valid\n",
        "retrieved ip addrs/masks/enabled (a0a004d,ffffff80,1) (0,0,0) (a0a02c9,ffffff00,1)\n",
        "Ethernet unit 0 IP 10.10.0.77\nEthernet unit 0 Broadcast 10.10.0.127\n",
        " route-add: set default gateway(10.10.0.1), interface[0]\n"})
    EXPECT_TRUE(board.console().Contains(line)) << line;
}

TEST(NetworkSettings, ThePartnersAddressIsStoredAsPlainText) {
  NetBoard board;
  board.Run([] {
    EXPECT_FALSE(netcfg_set_remote("partner"));
    EXPECT_EQ(netcfg_get_remote(), sim::controller_address(Slot::BOTTOM, sim::BETWEEN_CONTROLLERS));
    EXPECT_TRUE(netcfg_set_remote(" 10.0.0.2 and much more than fits"));
    EXPECT_EQ(sim::text_of(record(23)), "10.0.0.2" + std::string(8, '\0'));
    EXPECT_EQ(netcfg_get_remote(), make_address(10, 0, 0, 2));

    settings_write("100.100.100.1234", 16, 23);
    EXPECT_EQ(netcfg_get_remote_text().value().view(), "100.100.100.123");
    settings_write("1.2.3.4", 8, 23);
    EXPECT_EQ(netcfg_get_remote(), ADDRESS_ANY);
  });
}

TEST(NetworkSettings, TheServiceJumperLeavesOneFixedAddress) {
  Board board(Boot::FIRMWARE);
  board.top().peripherals().panel.FitJumper(true);
  ASSERT_TRUE(board.console().WaitFor("networking started", 30s));
  EXPECT_TRUE(board.console().Contains("enabled (c0aa0101,ffffff00,1) (0,0,0) (0,0,0)\n"));

  sim::Host laptop(board.engine(), board.lan(sim::BACKPLANE_B), make_address(192, 170, 1, 2));
  laptop.Ping(make_address(192, 170, 1, 1), {});
  EXPECT_TRUE(board.RunUntil([&] { return !laptop.echo_replies().empty(); }, 2s));
}

}  // namespace
}  // namespace zmx::test
