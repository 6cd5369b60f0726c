#include <gtest/gtest.h>

#include "kernel/time_base.h"
#include "rpc/card_rpc.h"
#include "rpc/router_rpc.h"
#include "sim/peers/rpc_peer.h"
#include "tests/support/board.h"
#include "tests/support/network.h"

namespace zmx::test {
namespace {

using sim::rpc_call;
using sim::rpc_reply;
using sim::Words;
using Messages = std::vector<Words>;

TEST(RouterRpcClient, BroadcastsEachCallOnce) {
  Board board;
  StartNetwork(board);
  sim::RpcPeer partner(board.host(202, sim::BETWEEN_CONTROLLERS), 17750);
  CZmxRPCClient client;
  board.Run([&] {
    const u16 destinations[] = {7, 1743};
    const u16 sources[] = {8, 0xFFFF};
    client.Init();
    EXPECT_TRUE(client.xptmtake(64, 3, 0, 1, destinations, sources));
    EXPECT_TRUE(client.RefSync(0, 1, 255));
    EXPECT_TRUE(client.XptInterrogate(129, 4, 5));
    EXPECT_TRUE(client.RouteTableSubset(1, 4, 5, 576, 2, sources));
  });
  board.RunFor(1s);
  EXPECT_EQ(partner.TakeMessages(),
            (Messages{rpc_call(23, {64, 3, 0, 2, 1, 0x00070008, 0x06CFFFFF}, 1), rpc_call(69, {0, 1, 255}, 2),
                      rpc_call(72, {129, 4, 5}, 3), rpc_call(73, {1, 4, 5, 576, 2, 2, 0x0008FFFF}, 4)}));
}

// The client, and one card on its network that gives the replies it is told to.
class CardRpcClient : public testing::Test, protected ICardAddressBook {
 protected:
  CardRpcClient() {
    StartNetwork(board);
    card.OnUdp(17748, [this](const sim::Datagram& datagram) {
      const Words call = sim::words_of_bytes(datagram.payload);
      calls.push_back(call);
      for (Words reply : std::exchange(replies, {})) {
        reply[0] += call[0];
        card.SendUdp(17748, datagram.from, sim::bytes_of_words(reply));
      }
    });
    board.Run([&] { client.Init(this, 0); });
    board.RunFor(10ms);
  }

  u32 GetCardAddress(u32 /*frame*/, u32 /*card*/) override { return card.address(); }
  void LearnCardAddress(u32 frame, u32 address, u32 ip, const RpcMacAddress& mac) override {
    learnt = {frame, address, ip, mac[0], mac[5]};
  }

  Board board;
  sim::Host& card = board.host(5);
  CFlinkRpcClient client;
  Messages calls;
  Messages replies;  // To the next call. Their transaction numbers are relative to its.
  Words learnt;
};

TEST_F(CardRpcClient, WaitsForItsOwnReplyAndNoLonger) {
  EXPECT_EQ(calls, Messages{{0x48454C4F}});
  board.Run([&] {
    u32 status = 0;
    replies = {rpc_reply(-1u, 0, {0, 9, 5}), {0, 1}, rpc_reply(0, 0, {0, 9, 4, 1, 2, 3, 4, 5, 6})};
    EXPECT_EQ(client.QueryCard(0, 9, &status), CardQueryResult::ANSWERED);
    EXPECT_EQ(status, 4u);
    EXPECT_EQ(learnt, (Words{0, 9, card.address(), 1, 6}));

    const u64 start = tb_now_ms();
    for (const Words& bad : {rpc_reply(0, 3), rpc_reply(0, 0, {0, 9})}) {
      replies = {bad};
      EXPECT_EQ(client.QueryCard(0, 9, &status), CardQueryResult::FAILED);
    }
    EXPECT_EQ(client.QueryCard(0, 9, &status), CardQueryResult::TIMED_OUT);
    EXPECT_NEAR(tb_now_ms() - start, 21, 2);
    EXPECT_FALSE(client.WriteReg(0, 9, 1, 2, 3));
    EXPECT_NEAR(tb_now_ms() - start, 272, 3);
  });
}

TEST_F(CardRpcClient, ReadsNoMoreThanAReplyHolds) {
  board.Run([&] {
    using Block = std::array<u16, 3>;
    const std::pair<Words, Block> cases[] = {{{6, 0x00010002, 0x00030000, 9}, {1, 2, 3}},
                                             {{6, 0x00010002}, {1, 2, 0xFFFF}},
                                             {{0, 0x00010002}, {0xFFFF, 0xFFFF, 0xFFFF}},
                                             {{}, {0xFFFF, 0xFFFF, 0xFFFF}}};
    for (const auto& [results, expected] : cases) {
      Block values{};
      replies = {rpc_reply(0, 0, results)};
      EXPECT_TRUE(client.ReadBlock(0, 9, 1, 2, values));
      EXPECT_EQ(values, expected);
    }
    u16 value = 0;
    replies = {rpc_reply(0, 0)};
    EXPECT_FALSE(client.ReadReg(0, 9, 1, 2, &value));
    replies = {rpc_reply(0, 0, {77})};
    EXPECT_TRUE(client.ReadReg(0, 9, 1, 2, &value));
    EXPECT_EQ(value, 77);

    std::vector<u16> too_many(723);
    EXPECT_FALSE(client.ReadBlock(0, 9, 1, 2, too_many));
    EXPECT_FALSE(client.WriteBlock(0, 127, 1, 2, too_many));
  });
}

TEST_F(CardRpcClient, TellsAllCardsWithoutWaiting) {
  calls.clear();
  board.Run([&] {
    const u16 values[] = {1, 2, 3};
    const u32 message[] = {5, 6};
    const u8 record[] = {1, 127, 51, 0x01, 0x02, 0x03, 0x04};
    EXPECT_TRUE(client.WriteBlock(1, 127, 8, 9, values));
    EXPECT_TRUE(client.Write(1, 127, message));
    EXPECT_TRUE(client.AssignAddress(1, 9, {1, 2, 3, 4, 5, 6}, 10, 11, 12, 13));
    EXPECT_TRUE(client.SetMultipleLXpt(1, 2, 3, std::span(values).first(1), std::span(values).last(1)));
    EXPECT_TRUE(client.SetOutputRedundancy(1, 150, 0x89));
    EXPECT_TRUE(client.SendCardRecords(record));
  });
  board.RunFor(10ms);
  EXPECT_EQ(
      calls,
      (Messages{rpc_call(49, {1, 127, 8, 9, 3, 6, 0x00010002, 0x00030000}, 1),
                rpc_call(21, {1, 127, 5, 6}, 2), rpc_call(71, {1, 9, 6, 5, 4, 3, 2, 1, 10, 11, 12, 13}, 3),
                rpc_call(19, {1, 2, 3, 1, 4, 0x00010003}, 4), rpc_call(48, {1, 127, 65, 6, 0x89}, 5),
                rpc_call(48, {1, 127, 51, 0x0102, 0x0304}, 6)}));
}

}  // namespace
}  // namespace zmx::test
