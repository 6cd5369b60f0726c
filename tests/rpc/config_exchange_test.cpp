/*
 * Plays the other controllers against the configuration server over the simulated network and
 * checks both the messages it sends and its verdict on activating the loaded configuration. The
 * fixture opens a client and a server on one board, and an RPC peer at another address sends
 * requests and answers in their name. What those peers report gathers in the server until a new
 * request starts another round, and the verdict is drawn from it. Code that calls the server
 * directly runs on the board, while messages reach it through the network.
 */
#include "rpc/config_exchange.h"

#include <gtest/gtest.h>

#include "net/netcfg.h"
#include "sim/peers/rpc_peer.h"
#include "tests/support/board.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

using sim::Words;

constexpr u32 OLD = 0x1111;
constexpr u32 NEW = 0x2222;
constexpr u32 OTHER = 0x3333;
constexpr u32 ACTIVE = 1;
constexpr u32 INACTIVE = 2;

Words operator+(Words front, const Words& back) {
  for (const u32 word : back) front.push_back(word);
  return front;
}

// One word for each byte of the address. Only the last differs, which is enough to keep peers
// apart.
Words MacOf(u32 peer) { return {2, 0, 0, 0, 0, peer}; }

// The flags say which of the two configurations count: a value without its flag is ignored, as the
// cases with NEW but no flag for it show.
struct Peer {
  u32 priority;
  u32 flags;
  u32 active;
  u32 inactive;
};

// This controller has the address 1, runs OLD and has loaded NEW.
class ConfigExchange : public testing::Test {
 protected:
  ConfigExchange() {
    // The network has to be up before Init, which binds the UDP ports.
    StartNetwork(board);
    board.Run([&] {
      const ConfigRouterIdentity router{.controller_address = 1, .frame = 0};
      client.Init(1, 17765, 17764, ConfigRpcMode::BROADCAST);
      server.Init(&router, &client, nullptr, 1, 0, 17764, 0, ConfigRpcMode::BROADCAST);
      server.SetConfigInfo(OLD, NEW, true, true);
      const MacAddress mac = netcfg_get_mac(0);
      own_mac.assign(mac.begin(), mac.end());
    });
  }

  // Returns everything that has arrived since the last call, so messages that the server sent by
  // itself beforehand come first. The 20 ms give the request and its answer time to cross the
  // network.
  std::vector<Words> Send(u32 procedure, const Words& arguments) {
    others.Call({sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), 17764}, procedure, arguments);
    board.RunFor(20ms);
    return others.TakeMessages();
  }

  ConfigVerdict Verdict() {
    ConfigVerdict verdict{};
    board.Run([&] { verdict = server.CanActiveConfig(); });
    return verdict;
  }

  Board board;
  sim::RpcPeer others{board.host(202, sim::BETWEEN_CONTROLLERS), 17764};
  ConfigRpcClient client;
  CZMXConfigServer server;
  Words own_mac;
};

TEST_F(ConfigExchange, JudgesByWhatThePeersHold) {
  using enum ConfigVerdict;
  // The two cases with OLD active and NEW loaded differ only in the INACTIVE flag, and that alone
  // turns the verdict from NOT_ALLOWED to ACTIVATE.
  const std::pair<std::vector<Peer>, ConfigVerdict> cases[] = {
      {{}, NO_ANSWER},
      {{{0, 0, NEW, NEW}}, NO_ANSWER},
      {{{0, ACTIVE, OTHER, 0}, {2, ACTIVE, NEW, 0}}, ACTIVATE},
      {{{2, INACTIVE, 0, OTHER}, {3, 0, 0, 0}}, ACTIVATE},
      {{{2, INACTIVE, 0, OTHER}, {0, INACTIVE, 0, NEW}}, NOT_ALLOWED},
      {{{2, INACTIVE, 0, NEW}, {0, INACTIVE, 0, NEW}}, ACTIVATE},
      {{{2, ACTIVE, OLD, NEW}}, NOT_ALLOWED},
      {{{2, ACTIVE | INACTIVE, OLD, NEW}}, ACTIVATE},
      {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, ACTIVE, NEW, 0}}, NO_ANSWER},  // No room for a fourth.
  };
  for (const auto& [peers, expected] : cases) {
    // A new request forgets the answers of the previous case, without which the last case could
    // not end in NO_ANSWER.
    board.Run([&] { server.SendConfigInfoRequest(); });
    u32 number = 0;
    for (const Peer& peer : peers)
      Send(83, Words{peer.priority, 0, peer.active, peer.inactive, peer.flags} + MacOf(++number) + Words{1});
    EXPECT_EQ(Verdict(), expected) << peers.size() << " peers";
  }

  // After a reset the verdict is a refusal with a complaint on the console, not NO_ANSWER, until
  // another round begins.
  board.Run([&] { server.ResetPeers(); });
  EXPECT_EQ(Verdict(), NOT_ALLOWED);
  EXPECT_TRUE(board.console().Contains("CZMXConfigServer:invalid state to call CanActiveConfig"));
}

TEST_F(ConfigExchange, SpeaksBothForms) {
  using Messages = std::vector<Words>;
  const Words loop_list = own_mac + Words{1};
  const Words info = Words{1, 0, OLD, NEW, ACTIVE | INACTIVE} + loop_list;
  // Procedure 80 is answered with 81 and 82 with 83, each with its own order of fields. The last
  // argument of rpc_call runs from 1 to 4 through the test, for the server numbers its messages in
  // one sequence over both forms.
  EXPECT_EQ(Send(80, MacOf(1) + Words{1}),
            Messages{sim::rpc_call(81, Words{OLD, NEW} + own_mac + Words{ACTIVE | INACTIVE} + loop_list, 1)});
  EXPECT_EQ(Send(82, Words{0, 0} + MacOf(1) + Words{0xFFFFFFFF}), Messages{sim::rpc_call(83, info, 2)});

  board.Run([&] { server.SendConfigInfoAndRequest(); });
  // The peer's 81 gets no answer: the two messages returned are those that the line above caused.
  // It does count as a report, and NEW as the loaded configuration leads to ACTIVATE.
  EXPECT_EQ(Send(81, Words{OLD, NEW} + MacOf(1) + Words{ACTIVE | INACTIVE} + MacOf(1) + Words{1}),
            (Messages{sim::rpc_call(83, info, 3), sim::rpc_call(82, Words{1, 0} + loop_list, 4)}));
  EXPECT_EQ(Verdict(), ConfigVerdict::ACTIVATE);
}

TEST_F(ConfigExchange, IgnoresShortMessagesAndItsOwn) {
  // The server's own address in the list marks the message as one that has already been through
  // it.
  EXPECT_TRUE(Send(80, own_mac + MacOf(1) + Words{2}).empty());
  EXPECT_TRUE(Send(99, {}).empty());
  Send(83, Words{0, 0, NEW, 0, ACTIVE} + own_mac + Words{1});
  // Five words and six of address make 11, one short of a full message. Had this or the one before
  // it been counted, the verdict would not be NO_ANSWER.
  Send(83, Words{0, 0, NEW, 0, ACTIVE} + MacOf(1));
  EXPECT_TRUE(board.console().Contains("Invalid msg len 11\n"));
  EXPECT_EQ(Verdict(), ConfigVerdict::NO_ANSWER);
}

// The ports are the fixture's already, and clients that were never opened cannot send.
TEST_F(ConfigExchange, SaysWhichSocketOrClientFailed) {
  // These objects are separate from the fixture's, whose client and server keep their ports open
  // throughout, so each bind below must fail.
  ConfigRpcClient late;
  ConfigRpcClient never_opened_b;
  ConfigRpcClient never_opened_c;
  CZMXConfigServer second;
  board.Run([&] {
    late.Init(1, 17765, 17764, ConfigRpcMode::OWN_ADDRESS);
    const ConfigRouterIdentity router{.controller_address = 2, .frame = 0};
    second.Init(&router, &never_opened_b, &never_opened_c, 1, 1, 17764, 17764, ConfigRpcMode::BROADCAST);
    second.SetConfigInfo(OLD, NEW, true, true);
    second.SendConfigInfoAndRequest();
  });
  for (const char* line :
       {"ConfigRpcClient: udp_bind: error -1\n", "ZMXConfigServer: udp_bind: error -1\n",
        "CZMXConfigServer: udp_bind: error -1\n", "Warning: Send to 0.0.0.0 failed\n",
        "Send config info to client B failed\n", "Send config info to client C failed\n",
        "Send config info request to client B failed\n", "Send config info request to client C failed\n"})
    EXPECT_TRUE(board.console().Contains(line)) << line;
}

}  // namespace
}  // namespace zmx::test
