#include "rpc/rpc_message.h"

#include <gtest/gtest.h>

#include "rpc/card_rpc.h"
#include "rpc/router_rpc.h"
#include "rpc/status_rpc.h"
#include "sim/peers/rpc_peer.h"

namespace zmx::test {
namespace {

using sim::rpc_call;
using sim::rpc_reply;
using sim::Words;

constexpr u32 PROGRAM = 0x20000000;
const Words NOTHING;
const Words GARBAGE = rpc_reply(1, 4);

// A server without a socket. It notes its replies, and what its handlers were given.
template <typename Server>
class Probe : public Server {
 public:
  Words Handle(const Words& message) {
    reply_.clear();
    seen.clear();
    this->HandleCall({}, sim::bytes_of_words(message));
    return reply_;
  }

  Words seen;

 protected:
  void See(const Words& words) {
    for (const u32 word : words) seen.push_back(word);
  }

 private:
  bool Send(std::span<const u8> reply, RpcPeer /*caller*/) override {
    reply_ = sim::words_of_bytes(reply);
    return true;
  }

  Words reply_;
};

struct Case {
  Words call;
  Words reply;
  Words seen = {};
};

template <typename Server>
void Check(std::initializer_list<Case> cases) {
  Server server;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.call));
    EXPECT_EQ(server.Handle(c.call), c.reply);
    EXPECT_EQ(server.seen, c.seen);
  }
}

class AnyServer final : public Probe<CRtxRpcServer> {
  void Dispatch(const RpcCall& call, RpcPeer /*caller*/) override {
    See({call.procedure});
    See(sim::words_of_bytes(call.arguments));
  }
};

TEST(RpcServer, ChecksTheCallHeader) {
  Check<AnyServer>({
      {{}, NOTHING},
      {{1, 0, 2, PROGRAM, 2}, NOTHING},
      {rpc_reply(1, 3), NOTHING},
      {{1, 0, 3, PROGRAM, 2, 9}, {1, 1, 1, 0, 2, 2}},
      {{1, 0, 2, PROGRAM + 1, 2, 9}, rpc_reply(1, 1)},
      {{1, 0, 2, PROGRAM, 1, 9}, rpc_reply(1, 2, {2, 2})},
      {{1, 0, 2, PROGRAM, 2, 9, 0}, GARBAGE},
      {{1, 0, 2, PROGRAM, 2, 9, 0, 0, 0, 1}, GARBAGE},
      {{1, 0, 2, PROGRAM, 2, 9, 0, 0xFFFFFFFD, 0, 0}, GARBAGE},
      {{1, 0, 2, PROGRAM, 2, 9, 0, 0, 0, 0xFFFFFFFF, 0}, GARBAGE},
      {rpc_call(9, {}), NOTHING, {9}},
      {{1, 0, 2, PROGRAM, 2, 9, 1, 5, 0xAA, 0xBB, 1, 4, 0xCC, 42}, NOTHING, {9, 42}},
  });
}

TEST(RpcReply, IsUnderstoodOrPassedOver) {
  const std::pair<Words, std::optional<RpcResult>> cases[] = {
      {rpc_reply(7, 0), RpcResult::OKAY},
      {rpc_reply(7, 1), RpcResult::PROGRAM_UNAVAILABLE},
      {rpc_reply(7, 2), RpcResult::PROGRAM_VERSION_UNAVAILABLE},
      {rpc_reply(7, 3), RpcResult::PROCEDURE_UNAVAILABLE},
      {rpc_reply(7, 4), RpcResult::INVALID_ARGUMENTS},
      {rpc_reply(7, 5), RpcResult::SYSTEM_ERROR},
      {{7, 1, 1, 0}, RpcResult::RPC_VERSION_UNAVAILABLE},
      {{7, 1, 1, 1}, RpcResult::AUTHENTICATION_ERROR},
      {{7, 1, 0, 1, 3, 0xAA, 3}, RpcResult::PROCEDURE_UNAVAILABLE},
      {rpc_reply(7, 6), std::nullopt},
      {rpc_reply(6, 0), std::nullopt},
      {rpc_call(0, {}, 7), std::nullopt},
      {{7, 1, 0, 0, 0}, std::nullopt},
      {{7, 1, 0, 0, 0xFFFFFFFE, 0}, std::nullopt},
      {{7, 1, 1}, std::nullopt},
      {{7, 1, 1, 2}, std::nullopt},
      {{7, 1, 2, 0, 0, 0}, std::nullopt},
  };
  for (const auto& [words, expected] : cases) {
    const sim::Bytes datagram = sim::bytes_of_words(words);
    const std::optional<RpcReply> reply = parse_rpc_reply(datagram, 7);
    EXPECT_EQ(reply ? std::optional(reply->result) : std::nullopt, expected) << testing::PrintToString(words);
  }
}

class RouterServer final : public Probe<CZmxRPCServer> {
  void xptmtake(u32 sender, u32 frame50, u32 frame60, u32 level,
                std::span<const RpcCrosspoint> takes) override {
    See({sender, frame50, frame60, level});
    for (const RpcCrosspoint& take : takes) See({take.destination, take.source});
  }
  void OnRefSync(u32 sender, u32 frame50, u32 frame60) override { See({sender, frame50, frame60}); }
  void OnXptInterrogate(u32 sender, u32 frame50, u32 frame60) override { See({sender, frame50, frame60}); }
  void OnRouteTableSubset(u32 sender, u32 frame50, u32 frame60, u32 first, u32 level,
                          std::span<const u16> sources) override {
    See({sender, frame50, frame60, first, level});
    See({sources.begin(), sources.end()});
  }
};

TEST(RouterRpc, HandsOnOnlyWholeCallsThatAreInRange) {
  Check<RouterServer>({
      {rpc_call(23, {1, 24, 29, 3, 2, 0x00070008, 1744 << 16, 0x06CFFFFF}),
       NOTHING,
       {1, 24, 29, 2, 7, 8, 1743, 0xFFFF}},
      {rpc_call(23, {1, 0, 0, 0}), NOTHING},
      {rpc_call(23, {1, 0, 0, 2, 0, 0x00070008}), NOTHING},
      {rpc_call(23, {1, 0, 0, 0x40000001, 0, 0x00070008}), NOTHING},
      {rpc_call(23, {1, 0, 0, 1, 3, 0x00070008}), NOTHING},
      {rpc_call(23, {1, 25, 0, 1, 0, 0x00070008}), NOTHING},
      {rpc_call(23, {1, 0, 30, 1, 0, 0x00070008}), NOTHING},
      {rpc_call(69, {0, 255, 1}), NOTHING, {0, 255, 1}},
      {rpc_call(69, {0, 25, 255}), NOTHING},
      {rpc_call(69, {0, 1}), NOTHING},
      {rpc_call(72, {129, 3, 4}), NOTHING, {129, 3, 4}},
      {rpc_call(72, {129, 255, 4}), NOTHING},
      {rpc_call(72, {}), NOTHING},
      {rpc_call(73, {1, 3, 4, 1742, 4, 1, 0x00010002, 0x00030004}), NOTHING, {1, 3, 4, 1742, 1, 1, 2}},
      {rpc_call(73, {1, 3, 4, 0, 3, 1, 0x00010002, 0x00030004}), NOTHING},
      {rpc_call(73, {1, 3, 4, 0, 4, 1, 0x00010002}), NOTHING},
      {rpc_call(73, {1, 3, 4, 0xFFFFFFFF, 2, 1, 0x00010002}), NOTHING},
      {rpc_call(73, {1, 3, 4, 0, 2, 3, 0x00010002}), NOTHING},
      {rpc_call(24, {}), rpc_reply(1, 3)},
  });
}

// Its unit address is 0, and every register holds its index.
class CardServer final : public Probe<CFlinkRpcServer> {
  void OnSetXpt(u32 frame, u32, u32, u16 destination, u16 source) override {
    See({frame, destination, source});
  }
  u16 OnGetValue(u32 /*frame*/, u16 index) override { return index; }
  void OnWriteReg(u32 /*frame*/, u16 type, u16 index, u16 value) override { See({type, index, value}); }
  u16 OnReadReg(u32 /*frame*/, u16 /*type*/, u16 index) override { return index; }
  void OnAddressRequest(u32 card, const RpcMacAddress& request) override {
    See({card});
    See({request.begin(), request.end()});
  }
};

TEST(CardRpc, ServesItsOwnAddress) {
  Check<CardServer>({
      {rpc_call(0, {}), rpc_reply(1, 0)},
      {rpc_call(1, {1, 0}), rpc_reply(1, 0, {1, 0, 0})},
      {rpc_call(18, {1, 0, 0, 0x10007, 8}), NOTHING, {1, 7, 8}},
      {rpc_call(19, {1, 0, 0, 2, 8, 0x00010002, 0x00030004}), NOTHING, {1, 1, 2, 1, 3, 4}},
      {rpc_call(34, {0, 0, 9}), rpc_reply(1, 0, {9})},
      {rpc_call(48, {0, 0, 5, 6, 7}), rpc_reply(1, 0), {5, 6, 7}},
      {rpc_call(48, {0, 127, 5, 6, 7}), NOTHING, {5, 6, 7}},
      {rpc_call(49, {0, 127, 5, 6, 3, 6, 0x00010002, 0x00030000}), NOTHING, {5, 6, 1, 5, 7, 2, 5, 8, 3}},
      {rpc_call(64, {0, 0, 5, 6}), rpc_reply(1, 0, {6})},
      {rpc_call(68, {0, 0, 5, 6, 3}), rpc_reply(1, 0, {6, 0x00060007, 0x00080000})},
      {rpc_call(70, {9, 1, 2, 3, 4, 5, 0x106}), NOTHING, {9, 6, 5, 4, 3, 2, 1}},
      {rpc_call(21, {0, 0}), rpc_reply(1, 3)},
      {rpc_call(1, {0, 127}), NOTHING},
      {rpc_call(48, {0, 1, 5, 6, 7}), NOTHING},
      {rpc_call(68, {0, 1}), NOTHING},
  });
}

TEST(CardRpc, AnswersGarbageToMissingWordsAndFalseCounts) {
  Check<CardServer>({
      {rpc_call(1, {0}), GARBAGE},
      {rpc_call(18, {0, 0, 0, 1}), GARBAGE},
      {rpc_call(19, {0, 0, 0, 1, 5, 1}), GARBAGE},
      {rpc_call(19, {0, 0, 0, 2, 8, 1}), GARBAGE},
      {rpc_call(19, {0, 0, 0, 0x40000001, 4, 1}), GARBAGE},
      {rpc_call(34, {0, 0}), GARBAGE},
      {rpc_call(48, {0, 0, 5, 6}), GARBAGE},
      {rpc_call(49, {0, 127, 5, 6, 2, 5, 1}), GARBAGE},
      {rpc_call(49, {0, 0, 5, 6, 3, 6, 1}), GARBAGE},
      {rpc_call(64, {0, 0, 5}), GARBAGE},
      {rpc_call(68, {0, 0, 5, 6, 723}), GARBAGE},
      {rpc_call(70, {9, 1, 2, 3, 4, 5}), GARBAGE},
  });
  EXPECT_EQ(CardServer().Handle(rpc_call(68, {0, 0, 5, 6, 722})).size(), 368u);
}

TEST(StatusRpc, DropsCallsThatLackWords) {
  const auto words = sim::bytes_of_words;
  EXPECT_FALSE(parse_status(words({1, 2})));
  EXPECT_FALSE(parse_status(words({1, 2, 1}))->controllers_heard);
  EXPECT_EQ(parse_status(words({1, 2, 1, 3}))->controllers_heard, 3u);
  EXPECT_FALSE(parse_release_request(words({1})));
  EXPECT_EQ(parse_release_request(words({1, 2})), 0x100000002u);
  EXPECT_FALSE(parse_heartbeat(words({1, 2})));
}

}  // namespace
}  // namespace zmx::test
