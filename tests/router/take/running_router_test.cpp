// The router of a controller that has started by itself, seen from its entry points.
#include <gmock/gmock.h>

#include "board/card_state.h"
#include "kernel/timeout.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/flink/packet.h"
#include "router/take/entry_points.h"
#include "router/take/exercisers.h"
#include "router/take/references.h"
#include "sim/board/fpga.h"
#include "sim/frame/card_cage.h"
#include "sim/peers/rpc_peer.h"
#include "tests/support/board.h"
#include "tests/support/crosspoint_tap.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::Pair;

constexpr u32 PARTNER = 1;

CZmxMultiMasterRouter& routes() { return get_router_object()->multimaster(); }

bool take(TSrcDest destination, TSrcDest source) {
  u16 levels = LEVEL_BIT_VIDEO;
  return update_xpt_SINGLE(source, destination, &levels);
}

// Returns a little after the frame's switching point.
void wait_for_frame(u16 count) {
  while (get_ref50_frame() == count) sleep_ms(1);
  while (get_ref50_frame() != count) sleep_ms(1);
  sleep_ms(15);
}

void run_until_synced(Board& board) { ASSERT_TRUE(board.console().WaitFor("Startup sync completed", 40s)); }

// Two output monitors, and a partner's refresh, which comes with its address, handicapped. Outputs 19-36 have
// one card, 37-54 the next.
constexpr TSrcDest MONITOR = 1728;
constexpr TSrcDest OTHER = 1730;
constexpr u32 PARTNERS_REFRESH = PARTNER + 64;

// The monitor shows output 19, set up well before what follows.
void show_output_19() {
  wait_for_frame(1);
  EXPECT_TRUE(take(MONITOR, 19));
  wait_for_frame(5);
  ASSERT_EQ(routes().route_table_get(MONITOR, LEVEL_VIDEO), 19);
}

TEST(RunningRouter, WaitsForItsSwitchAndRefusesTakesUntilItHasItsRoutes) {
  Board board(Boot::FIRMWARE);
  board.top().fpga().straps().router_enabled = false;
  ASSERT_TRUE(board.console().WaitFor("ZMX-FC: DIP1 Down - Router functions disabled\n"));
  board.Run([] {
    u16 levels = LEVEL_BIT_VIDEO;
    EXPECT_FALSE(update_xpt_SINGLE(1, 1, &levels));
    EXPECT_EQ(levels, LEVEL_BIT_VIDEO);
  });

  board.top().fpga().straps().router_enabled = true;
  ASSERT_TRUE(board.console().WaitFor("Waiting for boot to complete", 40s));
  EXPECT_TRUE(board.console().Contains("Error reading PRESET_XPT_FAN_SPEED use default(50%)\n"));
  board.Run([] {
    u16 source = 0;
    EXPECT_FALSE(take(1, 1));
    EXPECT_FALSE(set_dest_lock(1, true));
    EXPECT_FALSE(interrogate_xpt(1, LEVEL_BIT_VIDEO, &source));
    while (!boot_complete()) sleep_ms(10);
    EXPECT_TRUE(take(1, 1));
  });
}

TEST(RunningRouter, ReportsASilentLinkAndLetsGoOfItOnGainingControl) {
  Board board(Boot::FIRMWARE);
  ASSERT_TRUE(board.console().WaitFor("Waiting for boot to complete", 40s));
  board.LogToConsole();
  run_until_synced(board);
  board.RunFor(4900ms);
  EXPECT_EQ(board.console().Count("FLINK: No flink activity for take control period!"), 0u);
  ASSERT_TRUE(board.RunUntil([&] { return board.top().InControl(); }, 5s));
  EXPECT_EQ(board.console().Count("FLINK: No flink activity for take control period!"), 1u);
  EXPECT_TRUE(board.RunUntil([&] { return board.cards().card(1).running(); }, 500ms));
}

TEST(RunningRouter, DueChangesCanGoOverTheCardsNetworkInstead) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  std::deque<sim::Datagram>& calls = board.host().Inbox(CARD_RPC_PORT);
  board.Run([] {
    const XptLock keep_the_writer_out;
    EXPECT_TRUE(take(11, 4));
    sleep_ms(100);
    get_router_object()->SendXptUpdatesRpc(REFERENCE_50HZ);
    EXPECT_EQ(routes().route_table_get(11, LEVEL_VIDEO), 4);
    sleep_ms(10);
  });
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(sim::words_of_bytes(calls[0].payload).back(), 11u << 16 | 4);
}

// Control passes to the partner while the writer sends a switching point's changes: the rest are not sent.
TEST(RunningRouter, AWriterSendsNoMoreOnceControlIsLost) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  constexpr TSrcDest OUTPUTS = 4 * FLINK_MAX_XPTS;
  size_t heard = 0;
  board.cards().OnCrosspoint([&](int /*line*/, int /*input*/) {
    if (++heard == 1) record_in_control(false);
  });
  board.Run([] {
    const XptLock keep_the_writer_out;
    for (TSrcDest output = 0; output < OUTPUTS; ++output) EXPECT_TRUE(take(output, 5));
    sleep_ms(100);
  });
  board.RunFor(1s);
  // The first packet, and the one already on its way when the first arrived; not the other two.
  EXPECT_GT(heard, 0u);
  EXPECT_LE(heard, 2 * FLINK_MAX_XPTS);
}

// Control comes while the writer stores a switching point's changes as a standby does. It gave the cards no
// switching point for them, so it sends none of the rest: each would land whenever the count that the cards
// heard last came round again. They go out at a later switching point instead.
TEST(RunningRouter, AWriterThatGainsControlSendsNoChangeWithoutItsSwitchingPoint) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  constexpr TSrcDest OUTPUTS = 4 * FLINK_MAX_XPTS;
  CrosspointTap tap(board);
  const auto waiting = [] {
    size_t count = 0;
    for (TSrcDest output = 0; output < OUTPUTS; ++output) count += routes().IsModified(output, LEVEL_VIDEO);
    return count;
  };
  board.Spawn([] {
    const XptLock keep_the_writer_out;
    for (TSrcDest output = 0; output < OUTPUTS; ++output) EXPECT_TRUE(take(output, 5));
    record_in_control(false);
    sleep_ms(100);
  });
  // The writer begins as a standby, and control comes once it has stored a batch.
  ASSERT_TRUE(board.engine().RunUntil([&] { return waiting() == OUTPUTS; }, 1s));
  ASSERT_TRUE(board.engine().RunUntil([&] { return waiting() < OUTPUTS; }, 1s, 1us));
  ASSERT_GT(waiting(), 0u) << "the writer has stored a batch, and has more to do";
  record_in_control(true);
  ASSERT_TRUE(board.engine().RunUntil([&] { return waiting() == 0; }, 100ms, 1us));
  board.RunFor(2ms);
  EXPECT_THAT(tap.TakeRoutes(), testing::IsEmpty());

  board.RunFor(1s);
  for (TSrcDest output = 0; output < OUTPUTS; ++output) ASSERT_EQ(board.InputAt(output + 1), 6) << output;
}

// The writers of both references fetch through one template, whose instances time into one record.
TEST(RunningRouter, TimesTheWritersFetchingOfTheirChanges) {
  Board board(Boot::FIRMWARE);
  run_until_synced(board);
  board.Run([] {
    const u64 before = GetModifiedXpts_record.count;
    EXPECT_TRUE(take(9, 3));
    sleep_ms(200);
    EXPECT_GT(GetModifiedXpts_record.count, before);
    EXPECT_GT(GetModifiedXpts_record.total, 0u);
    EXPECT_STREQ(GetModifiedXpts_record.name, "GetModifiedXpts");
  });
}

TEST(RunningRouter, ARefreshNeverPutsAnOldSourceOverALaterTake) {
  Board board(Boot::FIRMWARE);
  run_until_synced(board);
  board.Run([] {
    // The first take is written in frame 24, while the second is on its way to the switching point of frame
    // 0.
    wait_for_frame(22);
    EXPECT_TRUE(routes().RefreshXpt(7, LEVEL_VIDEO));
    EXPECT_TRUE(take(7, 100));
    wait_for_frame(23);
    EXPECT_TRUE(take(7, 200));
    wait_for_frame(24);
    EXPECT_EQ(routes().route_table_get(7, LEVEL_VIDEO), 100);
    EXPECT_TRUE(routes().IsModified(7, LEVEL_VIDEO));
    wait_for_frame(3);
    EXPECT_EQ(routes().route_table_get(7, LEVEL_VIDEO), 200);
    EXPECT_FALSE(routes().IsModified(7, LEVEL_VIDEO));
  });
}

// While the writer is held up, a take of a monitor falls due, the partner's refresh repeats it, and a take of
// another monitor of the card that the first showed falls due after both. The writer sets up the later take
// first, which stops the first monitor's old route: the take that waited must still be set up, for a refresh
// of it gives way to that stop.
TEST(RunningRouter, ALateWriterSetsUpAMonitorTakeThatThePartnersRefreshRepeats) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  board.Run([] {
    show_output_19();
    {
      const XptLock keep_the_writer_out;
      EXPECT_TRUE(take(MONITOR, 36));
      wait_for_frame(7);
      const RpcCrosspoint refresh[] = {{MONITOR, 36}};
      routes().xptmtake(PARTNERS_REFRESH, 7, 0, LEVEL_VIDEO, refresh);
      EXPECT_TRUE(take(OTHER, 23));
      wait_for_frame(10);
    }
    wait_for_frame(13);
    EXPECT_EQ(routes().route_table_get(OTHER, LEVEL_VIDEO), 23);
    EXPECT_EQ(routes().route_table_get(MONITOR, LEVEL_VIDEO), 36);
  });
}

// The same, but the partner's refresh falls due once the writer has taken the take, while it sets up the two
// that fell due after it.
TEST(RunningRouter, AMonitorTakeThatTheWriterHoldsIsNoRefreshThatFellDueMeanwhile) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  constexpr TSrcDest THIRD = 1732;
  board.Run([] {
    show_output_19();
    {
      const XptLock keep_the_writer_out;
      EXPECT_TRUE(take(MONITOR, 36));
      wait_for_frame(7);
      EXPECT_TRUE(take(OTHER, 23));
      EXPECT_TRUE(take(THIRD, 60));
      wait_for_frame(9);
      // Filed under this frame, it falls due at the next switching point, a few milliseconds away.
      const RpcCrosspoint refresh[] = {{MONITOR, 36}};
      routes().xptmtake(PARTNERS_REFRESH, 9, 0, LEVEL_VIDEO, refresh);
    }
    wait_for_frame(13);
    EXPECT_EQ(routes().route_table_get(OTHER, LEVEL_VIDEO), 23);
    EXPECT_EQ(routes().route_table_get(THIRD, LEVEL_VIDEO), 60);
    EXPECT_EQ(routes().route_table_get(MONITOR, LEVEL_VIDEO), 36);
  });
}

// Two monitors that would show one card, each taken by one controller and due at one switching point: the
// take of the controller with the lower address stands, whichever of the two this one filed first, for the
// partner sets them up in the same order.
TEST(RunningRouter, OfTwoMonitorsOfACardDueTogetherTheStrongerControllersTakeStands) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  board.Run([] {
    // The partner's count runs ahead, so its take is filed before this controller's.
    wait_for_frame(5);
    const RpcCrosspoint ahead[] = {{OTHER, 23}};
    routes().xptmtake(PARTNER, 6, 0, LEVEL_VIDEO, ahead);
    EXPECT_TRUE(take(MONITOR, 19));
    wait_for_frame(8);
    EXPECT_EQ(routes().route_table_get(MONITOR, LEVEL_VIDEO), 19);
    EXPECT_EQ(routes().route_table_get(OTHER, LEVEL_VIDEO), NO_SOURCE);

    EXPECT_TRUE(take(MONITOR, 20));
    wait_for_frame(9);
    const RpcCrosspoint behind[] = {{OTHER, 24}};
    routes().xptmtake(PARTNER, 9, 0, LEVEL_VIDEO, behind);
    wait_for_frame(11);
    EXPECT_EQ(routes().route_table_get(MONITOR, LEVEL_VIDEO), 20);
    EXPECT_EQ(routes().route_table_get(OTHER, LEVEL_VIDEO), NO_SOURCE);
  });
}

// A refresh that this controller filed with the route that its late writer then stops: the writer drops it,
// but the partner, which cannot know of that stop, sets it up, for it outranks the partner's own refresh of
// the stop filed under the same frame, which keeps any other from being sent. The partner must then be told.
TEST(RunningRouter, APartnerThatSetsUpARefreshThatTheWriterDroppedIsToldOfTheStop) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  sim::RpcPeer partner(board.host(202, sim::BETWEEN_CONTROLLERS), 17750);
  // Since the last look: the call's header, then its sender, counts and level, and a word for each
  // crosspoint.
  const auto refreshes_sent = [&] {
    constexpr u32 OWN_REFRESH = PARTNERS_REFRESH - PARTNER;  // Its own address is 0.
    std::vector<u32> sent;
    for (const sim::Words& call : partner.TakeMessages()) {
      if (call.size() > 15 && call[10] == OWN_REFRESH) sent.insert(sent.end(), call.begin() + 15, call.end());
    }
    return sent;
  };
  const u32 monitor = u32{MONITOR} << 16;
  board.Run([&] {
    show_output_19();
    wait_for_frame(22);
    EXPECT_TRUE(routes().RefreshXpt(MONITOR, LEVEL_VIDEO));
    {
      const XptLock keep_the_writer_out;
      EXPECT_TRUE(take(OTHER, 23));
      wait_for_frame(0);
      const RpcCrosspoint stop[] = {{MONITOR, NO_SOURCE}};
      routes().xptmtake(PARTNERS_REFRESH, 0, 0, LEVEL_VIDEO, stop);
    }
    wait_for_frame(3);
    ASSERT_EQ(routes().route_table_get(OTHER, LEVEL_VIDEO), 23);
    ASSERT_EQ(routes().route_table_get(MONITOR, LEVEL_VIDEO), NO_SOURCE);
    EXPECT_THAT(refreshes_sent(), ElementsAre(monitor | 19));
    wait_for_frame(2);
    EXPECT_THAT(refreshes_sent(), ElementsAre(monitor | NO_SOURCE));
  });
}

TEST(RunningRouter, APartnersLockCountsAtOnceAndItsImpossibleModesAndSourcesAreSkipped) {
  Board board(Boot::FIRMWARE);
  run_until_synced(board);
  board.Run([] {
    const u16 unrouted[] = {routes().route_table_get(6, LEVEL_VIDEO),
                            routes().route_table_get(7, LEVEL_VIDEO),
                            routes().route_table_get(8, LEVEL_VIDEO)};
    wait_for_frame(10);
    const RpcCrosspoint lock[] = {{3, 1}};
    const RpcCrosspoint modes[] = {{3, 6}, {4, MODE_AUTO_RED}};
    // One frame: its route map has no crosspoint for the last three, and no packet carries the last two.
    const RpcCrosspoint sources[] = {{5, 575}, {6, 1023}, {7, 1024}, {8, 1151}};
    routes().xptmtake(PARTNER, 10, 0, LEVEL_LOCK, lock);
    routes().xptmtake(PARTNER, 10, 0, LEVEL_REDUNDANCY, modes);
    routes().xptmtake(PARTNER, 10, 0, LEVEL_VIDEO, sources);
    EXPECT_FALSE(take(3, 1));
    wait_for_frame(11);
    EXPECT_EQ(routes().route_table_get(3, LEVEL_REDUNDANCY), MODE_MAN_MAIN);
    EXPECT_EQ(routes().route_table_get(4, LEVEL_REDUNDANCY), MODE_AUTO_RED);
    EXPECT_EQ(routes().route_table_get(5, LEVEL_VIDEO), 575);
    for (const TSrcDest destination : {6, 7, 8}) {
      EXPECT_EQ(routes().route_table_get(destination, LEVEL_VIDEO), unrouted[destination - 6]) << destination;
      EXPECT_FALSE(routes().IsModified(destination, LEVEL_VIDEO)) << destination;
    }
  });
}

TEST(RunningRouter, TheChopAndTheOutputTestSwitchOutputsAndFanPresetsReachTheCards) {
  Board board(Boot::FIRMWARE);
  board.RunUntilReady();
  CrosspointTap tap(board);

  chop_settings = {.destination = 12, .source_one = 5, .source_two = 6, .reference = 1, .period_frames = 25};
  board.RunFor(2500ms);
  chop_settings.period_frames = 0;
  EXPECT_THAT(tap.TakeRoutes(), ElementsAre(Pair(12, 5), Pair(12, 6), Pair(12, 5)));

  // The locked output must not keep the rest of its block from switching.
  board.Run([] { set_dest_lock(144, true); });
  output_test_period_ms = 500;
  board.RunFor(1300ms);
  output_test_period_ms = 0;
  for (const auto& [output, input] : {std::pair{1, 5}, {145, 1}, {146, 7}, {432, 293}, {576, 295}})
    EXPECT_EQ(board.InputAt(output), input) << output;

  board.Run([] { get_router_object()->SetXptFanMode({.mode = 0, .speed = 80, .target_temperature = 65}); });
  board.RunFor(1s);
  EXPECT_EQ(board.cards().crosspoint_card(6).Written(55, 1), 80);
  board.PowerCycle();
  board.console().Clear();
  ASSERT_TRUE(board.console().WaitFor("CZMXRouter::Initialise... Frame 0 FC 0"));
  EXPECT_EQ(get_router_object()->GetXptFanPresets().target_temperature, 65u);
}

}  // namespace
}  // namespace zmx::test
