#include "rpc/rpc_partner.h"

#include <gtest/gtest.h>

#include "kernel/trace.h"
#include "net/netcfg.h"
#include "tests/support/board.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

constexpr u32 OWN = 0x0A0A01C9;      // 10.10.1.201
constexpr u32 PARTNER = 0x0A0A01CA;  // 10.10.1.202
constexpr u32 STRANGER = 0x0A0A0142;
constexpr u32 REAR_HOST = 0x0A0A00FA;

TEST(RpcPartner, IsKnownByItsAddressOnTheNetworkBetweenTheControllers) {
  Board board;
  StartNetwork(board);
  RpcPartner partner;
  board.Run([&] {
    ASSERT_TRUE(netcfg_set_remote("10.10.1.202"));
    partner.Load();
    trace_mask = TRACE_FC_REDUNDANCY;
  });
  struct Case {
    RpcPeer caller;
    bool is_partner;
    bool traced;
  };
  const Case cases[] = {
      {{PARTNER, 700, RPC_PARTNER_INTERFACE}, true, false},
      {{PARTNER, 700, RPC_CARD_INTERFACE}, false, true},  // Its address, from the rear uplink.
      {{STRANGER, 700, RPC_PARTNER_INTERFACE}, false, true},
      {{REAR_HOST, 700, RPC_CARD_INTERFACE}, false, true},
      {{OWN, 17750, RPC_PARTNER_INTERFACE}, false, false},  // Its own broadcast, heard at every frame.
  };
  for (const Case& c : cases) {
    bool sent = false;
    const std::string printed = board.Printed([&] { sent = partner.Sent(c.caller, 23); });
    EXPECT_EQ(sent, c.is_partner) << c.caller.address << " " << c.caller.interface;
    EXPECT_EQ(printed.find("dropped") != std::string::npos, c.traced) << printed;
  }
  trace_mask = 0;
}

}  // namespace
}  // namespace zmx::test
