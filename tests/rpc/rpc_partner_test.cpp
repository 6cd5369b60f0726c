#include "rpc/rpc_partner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "kernel/time_base.h"
#include "kernel/timeout.h"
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
  board.Run([&] {
    ASSERT_TRUE(netcfg_set_remote("10.10.1.202"));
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
    RpcPartner partner;
    bool sent = false;
    const std::string printed = board.Printed([&] {
      partner.Load();
      sent = partner.Sent(c.caller, 23);
    });
    EXPECT_EQ(sent, c.is_partner) << c.caller.address << " " << c.caller.interface;
    EXPECT_EQ(printed.find("dropped") != std::string::npos, c.traced) << printed;
  }
  trace_mask = 0;
}

// A stranger's flood would hold the console, and every thread that prints.
TEST(RpcPartner, TracesAStrangersCallsOnceASecondAndCountsTheRest) {
  Board board;
  StartNetwork(board);
  RpcPartner partner;
  u32 calls = 0;
  const std::string printed = board.Printed([&] {
    partner.Load();
    trace_mask = TRACE_FC_REDUNDANCY;
    for (const u32 start = tb_now_ms32(); tb_now_ms32() - start < 2500; ++calls) {
      partner.Sent({REAR_HOST, 700, RPC_CARD_INTERFACE}, 81);
      sleep_ms(1);
    }
    sleep_ms(1000);  // The next line counts those since the last.
    partner.Sent({REAR_HOST, 700, RPC_CARD_INTERFACE}, 81);
    ++calls;
    trace_mask = 0;
  });

  constexpr char LINE[] = "RPC: call 81 from 10.10.0.250:700 on network 1 (backplane 'B') dropped";
  std::istringstream lines(printed);
  std::vector<std::string> traced;
  for (std::string line; std::getline(lines, line);) traced.push_back(line);
  ASSERT_EQ(traced.size(), 4u) << printed;
  EXPECT_EQ(traced[0], LINE);
  u32 counted = 0;
  for (size_t i = 1; i < traced.size(); ++i) {
    unsigned more = 0;
    ASSERT_EQ(std::sscanf(traced[i].c_str(),
                          "RPC: call 81 from 10.10.0.250:700 on network 1 (backplane 'B') "
                          "dropped, and %u more since the last line",
                          &more),
              1)
        << traced[i];
    counted += more;
  }
  EXPECT_EQ(counted + traced.size(), calls);
}

}  // namespace
}  // namespace zmx::test
