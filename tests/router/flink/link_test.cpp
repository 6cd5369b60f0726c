/*
 * Sends requests over the simulated card links and checks replies, timeouts, counters and the
 * order of packets. The code under test runs on the board's threads through Run or Spawn, and
 * start_link must come before the first transfer. Taps on the links record what arrives there, and
 * injected faults delay or damage replies.
 */
#include "router/flink/link.h"

#include <gtest/gtest.h>

#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "router/take/frame_sync.h"
#include "sim/frame/flink_bus.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

// No card answers at this address, so a query to it must time out.
constexpr u8 EMPTY_ADDRESS = 0x70;

void start_link() {
  flink_init();
  frame_sync_init();
}

// The address in the reply.
std::optional<int> query(u8 address, size_t reply_size = FLINK_REPLY_BUFFER_SIZE) {
  // The request is built in a buffer of full size and then cut to the length that the builder
  // returns. A timeout gives nullopt, but a reply of another kind makes value() throw.
  std::vector<u8> request(FLINK_MAX_PACKET);
  request.resize(CreateQueryCardPacket(request, 0, address));
  std::vector<u8> reply(reply_size);
  if (!flink_transact(request, reply, FLINK_QUERY_TIMEOUT_MS, true)) return std::nullopt;
  return ParseQueryReplyPacket(reply).value().address;
}

TEST(FLink, ARequestGetsItsReplyOrGivesUpSoon) {
  Board board;
  board.Run([] {
    start_link();
    EXPECT_EQ(query(0x20), 0x20);
    EXPECT_EQ(query(0x20, 6), std::nullopt) << "the buffer must be longer than the reply";

    // The time waited is not simply the time asked for: 5 ms ends after 3 on the clock, 10 after 4
    // and 20 after 21.
    for (const auto& [asked_ms, waited_ms] : {std::pair{5u, 2u}, {10u, 3u}, {20u, 20u}}) {
      sleep_ms(1);
      const u32 start = tb_now_ms32();
      EXPECT_FALSE(flink_transact({}, {}, asked_ms, true));
      EXPECT_EQ(tb_now_ms32() - start, waited_ms + 1);
    }
  });
}

TEST(FLink, StaleAndDamagedRepliesAnswerNoRequest) {
  Board board;
  board.Run([&] {
    start_link();
    // The pause lets the late reply arrive while no request is open. Each query asks for a
    // different address, so an old reply taken for the current one would show a wrong number or an
    // answer from the empty address.
    board.flink(0).SetFaults({.late = 1});
    EXPECT_EQ(query(0x20), std::nullopt);
    sleep_ms(10);

    board.flink(0).SetFaults({.bad_checksum = 1});
    EXPECT_EQ(query(0x22), std::nullopt);
    EXPECT_EQ(flink_counters(0).checksum_errors, 1u);

    board.flink(0).SetFaults({});
    EXPECT_EQ(query(EMPTY_ADDRESS), std::nullopt);
    EXPECT_EQ(query(0x23), 0x23);
    flink_print_stats();
  });
  EXPECT_TRUE(board.console().Contains(" 1  0x00000012 0x00000000 0x00000"));
}

// The 70,000 passes go beyond 65,536, where a 16-bit count would return to 0 and the link would
// look idle. A single count is not yet activity; the second one is.
TEST(FLink, TheActivityCountKeepsAlternatingAndNeverWraps) {
  flink_clear_activity();
  for (u32 pass = 1; pass < 70'000; ++pass) {
    ASSERT_EQ(flink_count_activity() % 2, pass % 2);
    ASSERT_EQ(flink_is_active(), pass > 1);
  }
}

TEST(FLink, PacketsOfSeveralThreadsArriveWholeAndNoneOverrunsTheTransmitter) {
  Board board;
  size_t packets = 0;
  // The tap counts full-length packets, so one that was torn or mixed with another would be
  // missing from the total of 3 * 50.
  board.flink(0).SetTap([&](sim::ByteView packet) { packets += packet.size() == FLINK_MAX_PACKET; });
  board.Run(start_link);
  const auto send_many = [] {
    std::array<u8, FLINK_MAX_PACKET> packet;
    const std::vector<u16> numbers(FLINK_MAX_XPTS, 7);
    CreateSetMultipleLXptPacket(packet, 0, numbers, numbers);
    for (int i = 0; i < 50; ++i) flink_send(packet);
  };
  // Two senders share a priority and the third has another, so packets compete both among equals
  // and across priorities.
  for (const int priority : {17, 17, 18}) board.Spawn(send_many, priority);
  board.RunFor(200ms);
  EXPECT_EQ(packets, 150u);
}

TEST(FLink, NothingOvertakesOnTheNewLinkWhatTheOldOneStillSends) {
  Board board;
  std::vector<size_t> arrived;
  for (const u32 link : {0u, 1u})
    board.flink(link).SetTap([&](sim::ByteView packet) { arrived.push_back(packet.size()); });
  board.Run([] {
    start_link();
    flink_select_link(false);
    std::array<u8, FLINK_MAX_PACKET> crosspoints;
    const std::vector<u16> numbers(FLINK_MAX_XPTS, 7);
    const size_t long_size = CreateSetMultipleLXptPacket(crosspoints, 0, numbers, numbers);
    // The long packet is still being sent when the link changes. The short one must wait for it,
    // or it would arrive first on the idle link.
    flink_send({crosspoints.data(), long_size});
    flink_select_link(true);
    std::array<u8, FLINK_MAX_PACKET> count;
    flink_send({count.data(), CreateWriteRegPacket(count, 0, FLINK_ALL_CARDS, 126, 0, 3)});
  });
  board.RunFor(10ms);
  ASSERT_EQ(arrived.size(), 2u);
  EXPECT_GT(arrived[0], arrived[1]) << "the short packet on the new link came first";
}

}  // namespace
}  // namespace zmx::test
