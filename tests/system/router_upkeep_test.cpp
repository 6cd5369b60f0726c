// What the running router does about its cards' health, and what it shows of them. The tests call into the
// firmware as the console does.
#include <gmock/gmock.h>

#include "report/alarm.h"
#include "router/cards/router_locks.h"
#include "router/cards/self_tests.h"
#include "router/cards/zmx_router.h"
#include "router/fans/zmx_fan_controller.h"
#include "router/flink/packet.h"
#include "router/take/entry_points.h"
#include "sim/frame/card_cage.h"
#include "sim/frame/fan_tray.h"
#include "tests/support/board.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// One output card, whose first outputs have a redundant path, and two monitors of each kind. It loads sooner
// than the studio.
constexpr char SMALL_FRAME[] = R"(
    obj RouterConfig() { OutputSize = 20 redundantXpts = 2 monitorCardType = "Rev2" }
    obj SubFrame(1) { obj OutputCard(1) { Outputs = 18 } }
    obj OutputMonitor(1) { monDst = 17 }  obj InputMonitor(1) { monDst = 18 }
    obj OutputMonitor(2) { monDst = 19 }  obj InputMonitor(2) { monDst = 20 }
    obj DST(1) { route = "1,3,1,1" }  obj DST(2) { route = "1,3,2,2" }  obj DST(3) { route = "2,3,3,3" }
)";

class RunningRouter : public testing::Test {
 protected:
  explicit RunningRouter(const char* config = nullptr) : board(Boot::FIRMWARE, SetupWith(config)) {
    board.RunUntilReady();
  }

  static test::Setup SetupWith(const char* config) {
    test::Setup setup = one_controller();
    if (config != nullptr) setup.files["FrameConfig.kvml"] = config;
    return setup;
  }

  // Numbers from 1, but for a redundancy mode.
  bool Take(u16 output, u16 input) { return TakeLevel(output, input - 1, LEVEL_BIT_VIDEO); }
  bool TakeLevel(u16 output, u16 value, u16 level_bits) {
    bool accepted = false;
    board.Run([&] { accepted = update_xpt_SINGLE(value, output - 1, &level_bits); });
    board.RunFor(200ms);
    return accepted;
  }

  u16 Stored(u16 output, u16 level_bits) {
    u16 value = 0;
    board.Run([&] { interrogate_xpt(output - 1, level_bits, &value); });
    return value;
  }

  bool Alarm(tAlarms alarm) {
    bool active = false;
    board.Run([&] { active = alarm_is_active(alarm); });
    return active;
  }

  std::string Printed(const Board::Job& job) { return board.Printed(job, 120s); }

  bool Within(sim::Time limit, const std::function<bool()>& condition) {
    for (const sim::Time end = board.now() + limit; board.now() < end; board.RunFor(100ms)) {
      if (condition()) return true;
    }
    return false;
  }

  Board board;
  sim::CardCage& cards = board.cards();
  CZMXRouter& router = *get_router_object();
};

class SmallRouter : public RunningRouter {
 protected:
  SmallRouter() : RunningRouter(SMALL_FRAME) {}
};

TEST_F(RunningRouter, TheFansFollowTheCardsOfTheirBank) {
  constexpr unsigned FULL_SPEED = 12000;
  sim::FanTray& tray = board.fans();
  CZMXFanController& fans = CZMXFanController::Instance();
  EXPECT_EQ(tray.Rpm(1), FULL_SPEED);
  fans.SelectFixedSpeed(1);
  board.Run([&] { fans.ApplyFanSettings(); });
  EXPECT_EQ(tray.Rpm(10), 3200u);

  // Every card is 5 degrees cooler than it need be; then one of the second bank is 10 warmer.
  fans.SelectActiveControl();
  board.Run([&] { fans.ApplyFanSettings(); });
  board.RunFor(10s);
  const unsigned slowed = tray.Rpm(6);
  EXPECT_LT(slowed, FULL_SPEED - 200);
  cards.card(40).SetTemperature(50);
  board.RunFor(3s);
  EXPECT_GT(tray.Rpm(6), slowed);
  EXPECT_LT(tray.Rpm(5), slowed);
  EXPECT_FALSE(Alarm(ALARM_CARD_OVER_TEMP));

  cards.card(10).SetTemperature(60);
  EXPECT_TRUE(Within(4s, [&] { return Alarm(ALARM_CARD_OVER_TEMP); }));
  EXPECT_EQ(tray.Rpm(5), FULL_SPEED);

  cards.card(10).SetTemperature(20);
  EXPECT_TRUE(Within(4s, [&] { return !Alarm(ALARM_CARD_OVER_TEMP) && tray.Rpm(5) < FULL_SPEED; }));
  tray.fan(1).fitted = false;
  EXPECT_TRUE(Within(2s, [&] { return tray.Rpm(5) == FULL_SPEED; }));
  EXPECT_TRUE(Within(7s, [&] { return Alarm(ALARM_FAN_MISSING); }));
}

TEST_F(SmallRouter, KnowsOldBoardsByTypeAndCountsDepartures) {
  board.LogToConsole();
  for (const auto& [number, board_type] : {std::pair{9, 540}, {10, 600}}) {
    cards.card(number).Pull();
    cards.card(number).identity() = {.board_type = static_cast<u16>(board_type), .name = ""};
    cards.card(number).Insert();
  }
  board.RunFor(5s);
  EXPECT_TRUE(board.console().Contains("Card Departed @ frame 1 slot 9 (0)\n"));
  EXPECT_TRUE(board.console().Contains("Card Arrived @ frame 1 slot 9 (0)\n"));
  EXPECT_TRUE(board.console().Contains("Card Departed @ frame 1 slot 10 (1)\n"));
  EXPECT_FALSE(board.console().Contains("Card Arrived @ frame 1 slot 10 "));
  EXPECT_GT(board.console().Count("Couldnt identify product. Board type = 600\n"), 1u);
  EXPECT_FALSE(router.IsCardPresent(9));
  EXPECT_EQ(router.GetCardType(8), 540);
  EXPECT_EQ(router.GetStatusSummary(), STATUS_CARD_ABSENT);
  EXPECT_THAT(Printed([&] { router.PrintFLinkCardInfo(); }),
              testing::ContainsRegex("\n1:  0x08       001\t    (up|down)    SD input x18 "
                                     "\\[\\(IP:18 \\)\\(SD \\)\\(RL Red or Mon \\)\\]\n"
                                     "1:  0x09       001\t    (up|down)\n"));

  router.RequestCardInfoReset();
  board.RunFor(100ms);
  EXPECT_EQ(router.GetCardDepartures(8), 0);

  board.Run([&] {
    for (const u32 beyond : {72, 73, 127, 128, 256 + 8}) {
      EXPECT_FALSE(router.IsCardPresent(beyond) || router.GetCardNetSettings(beyond) ||
                   router.SendCardTrapAddress(beyond, 1) || router.ClearCardTrapAddress(beyond, 0));
      EXPECT_EQ(
          router.GetCardType(beyond) + router.GetCardDepartures(beyond) + router.GetTemperature(0, beyond),
          0);
      EXPECT_STREQ(router.GetCardName(beyond), "");
    }
  });
}

// A card tells of its restart only in its answer to the next query, so one whose answer was damaged is
// loaded again at its next good answer. Unless it said that it had restarted, it never left: neither
// the log nor a manager hears of an arrival.
TEST(CardArrivals, ADamagedAnswerReloadsACardWithoutAnnouncingIt) {
  constexpr int SLOT = 2;  // An output card.
  constexpr u8 ADDRESS = PHYSICAL_MAP[SLOT - 1];
  constexpr char ARRIVED[] = "Card Arrived @ frame 1 slot 2 (21)\n";
  constexpr long long PRESENT_TRAP = 1009;  // The card-missing fault of slot 2 has cleared.
  test::Setup setup = one_controller();
  setup.prepare = [](Slot, sim::Memories& memories) { set_trap_destinations(memories, {250}); };
  Board board(Boot::FIRMWARE, setup);
  SnmpManager manager(board);
  board.RunUntilReady();
  board.LogToConsole();
  sim::Card& card = board.cards().card(SLOT);
  const auto every_output_carries_its_input = [&] {
    for (int output = 1; output <= 576; ++output) {
      if (board.InputAt(output) != 1) return false;
    }
    return true;
  };

  for (const bool restarts : {false, true}) {
    // Found again after a restart, the card loses its identity on the link until it has its routes again,
    // and so is queried at every pass. Then an answer is damaged.
    enum class Step { LOSE_IDENTITY, DAMAGE_ANSWER, DONE } step = Step::LOSE_IDENTITY;
    board.flink(0).SetTap([&](sim::ByteView packet) {
      const bool ours = packet.size() > 5 && packet[4] == ADDRESS;
      sim::FLinkBus::Faults faults;
      if (ours && step == Step::LOSE_IDENTITY && packet[2] == FLINK_READ_BLOCK && packet[5] == 1) {
        faults.lost = 1;
        if (every_output_carries_its_input()) step = Step::DAMAGE_ANSWER;
      } else if (ours && step == Step::DAMAGE_ANSWER && packet[2] == FLINK_QUERY) {
        if (restarts) {
          card.Pull();
          card.Insert();
        }
        faults.foreign = 1;
        step = Step::DONE;
      }
      board.flink(0).SetFaults(faults);
    });
    manager.TrapCodes();
    board.console().Clear();
    card.Pull();
    card.Insert();
    ASSERT_TRUE(board.RunUntil([&] { return step == Step::DONE; }, 10s)) << restarts;

    bool lost_an_input = false;
    board.engine().RunUntil(
        [&] {
          lost_an_input |= !every_output_carries_its_input();
          return false;
        },
        2s);
    board.flink(0).SetTap({});
    EXPECT_EQ(lost_an_input, restarts);
    EXPECT_TRUE(board.RunUntil(every_output_carries_its_input, 2s)) << restarts;
    EXPECT_EQ(board.console().Count("Card Departed @ frame 1 slot 2 "), 1u) << restarts;
    EXPECT_EQ(board.console().Count(ARRIVED), 1u) << restarts;
    EXPECT_EQ(std::ranges::count(manager.TrapCodes(), PRESENT_TRAP), 1) << restarts;
  }
}

TEST_F(SmallRouter, ANewConfigurationReloadsTheCardsAndResetsOutputsThatLoseTheirRedundantPath) {
  ASSERT_TRUE(Take(2, 7));
  for (const u16 output : {1, 2}) ASSERT_TRUE(TakeLevel(output, MODE_MAN_RED, LEVEL_BIT_REDUNDANCY));
  board.Run([&] {
    const ConfigLock hold;
    CZMXFrameConfig& next = router.GetInactiveConfig() = router.GetActiveConfig();
    next.route[CZMXFrameConfig::ROUTE_REDUNDANT][0][1] = {};
    next.SetOutputCardOutputs(0, 1, 18);
    next.SetTimingPlaneFormat(0, 1);
    router.SetNewConfigPending();
    router.SetNewConfigPending();
  });
  board.RunFor(1s);
  board.RunUntilReady();

  EXPECT_EQ(board.console().Count("activated new config\n"), 1u);
  EXPECT_EQ(Stored(1, LEVEL_BIT_REDUNDANCY), MODE_MAN_RED);
  EXPECT_EQ(Stored(2, LEVEL_BIT_REDUNDANCY), MODE_AUTO_MAIN);
  EXPECT_EQ(board.InputAt(2), 7);
  EXPECT_TRUE(router.IsCardPresent(1));
  EXPECT_EQ(cards.card(72).Written(3, 6), 1);
  EXPECT_EQ(router.GetCardDepartures(0), 0);
}

TEST_F(RunningRouter, ALocalMonitorShowsOnlyTheCardsOnItsOwnSide) {
  struct Case {
    u16 destination, source;
    bool accepted;
  };
  // The upper four monitors of each kind are local, and the sides take turns; source 150 is on the second.
  constexpr Case CASES[] = {
      {1730, 5, true},  {1730, 150, true}, {1738, 5, true},    {1738, 150, false},  {1740, 150, true},
      {1739, 5, false}, {1739, 450, true}, {1738, 581, false}, {1730, 1153, false},
  };
  for (const Case& c : CASES)
    EXPECT_EQ(Take(c.destination, c.source), c.accepted) << c.destination << ',' << c.source;
}

TEST_F(SmallRouter, ACardFeedsOneMonitorOfAKind) {
  ASSERT_TRUE(Take(18, 5));
  EXPECT_EQ(cards.card(9).Written(33, 18), 0) << "it lends its redundant path";
  ASSERT_TRUE(Take(20, 23));
  EXPECT_EQ(Stored(18, LEVEL_BIT_VIDEO), 4);

  ASSERT_TRUE(Take(20, 6));
  EXPECT_EQ(Stored(18, LEVEL_BIT_VIDEO), NO_SOURCE);
  EXPECT_EQ(cards.card(10).Written(33, 18), 1);

  for (const int number : {9, 72}) {
    cards.card(number).Pull();
    cards.card(number).Insert();
    EXPECT_TRUE(Within(5s, [&] { return cards.card(number).Written(51, 1).has_value(); })) << number;
  }
}

TEST_F(SmallRouter, AStoppedMonitorUnblocksTheInputsOfACardThatWasReset) {
  ASSERT_TRUE(TakeLevel(1, MODE_AUTO_MAIN, LEVEL_BIT_REDUNDANCY));
  ASSERT_TRUE(Take(18, 5));
  cards.card(9).Pull();
  ASSERT_TRUE(Within(3s, [&] { return !router.IsCardPresent(8); }));
  ASSERT_TRUE(Take(18, 23));
  cards.card(9).Insert();
  ASSERT_TRUE(Within(3s, [&] { return router.IsCardPresent(8); }));

  cards.SetMainPathDead(1, true);
  EXPECT_TRUE(Within(60s, [&] { return board.InputAt(1) == 1; }));
}

TEST_F(SmallRouter, PagesShowTheCardsAndTheRoutes) {
  ASSERT_TRUE(Take(2, 6));
  ASSERT_TRUE(TakeLevel(2, MODE_MAN_SHADOW, LEVEL_BIT_REDUNDANCY));
  board.Run([] { set_dest_lock(2, true); });
  cards.SetInputRate(6, sim::Rate::SD_270);
  cards.SetInputRate(2, sim::Rate::NO_SIGNAL);
  cards.SetInputRate(3, sim::Rate::UNDETERMINED);
  cards.SetBypassed(3, true);
  cards.card(9).SetTemperature(41);
  cards.card(66).Pull();
  board.RunFor(4s);

  const std::pair<Board::Job, const char*> pages[] = {
      {[&] { router.PrintInputStandards(); }, "0018\n01   1485 No Lock Undet. 1485 1485 0270 1485 "},
      {[&] { router.PrintOutputStandards(); }, "0018\n01   1485 0270 Bypassed No Lock "},
      {[&] { router.PrintOutputStandards(); }, "---- \n     ------------"},
      {[&] { router.PrintMainXptOutputStandards(); }, "0018\n01   1485 0270 1485 0000 "},
      {[&] { router.PrintRedXptOutputStandards(); }, "0018\n01   0000 0270 0000 "},
      {[&] { router.PrintRouteTable(); }, "18\n0001: 001 006 001 "},
      {[&] { router.PrintRouteTable(); }, " 001 000 \n0019: 000 "},
      {[&] { router.PrintRedundancyTable(); }, "18\n0001: MM  MS  MM  "},
      {[&] { router.PrintLockTable(); }, "18\n0001: --- ---  X  --- "},
      {[&] { router.PrintOutputPriority(); }, " O \n  1710 O  O "},
      {[&] { router.PrintVoltages(); },
       "                 1V2   2V5   3V3  \nFrame  1: xpt 0: 1.200 2.500 3.300\nFrame  1: xpt 1: ----- ----- "
       "-----\n"},
      {[&] { router.PrintCardTemperatures(); }, "Frame  1: input : 41 35 "},
      {[&] { router.PrintCardTemperatures(); }, " 35\nFrame  1: output: 35 -- "},
      {[&] { router.PrintCardTemperatures(); }, "      35\nFrame  1: xpt 1 : missing missing "},
      {[&] { router.PrintCardIpTable(); },
       "\n0x 8  10. 10.  0.  9 255.255.255.  0    0.  0.  0.  0   10. 10.  0.255  HD/SD input\n"},
      {[&] { router.PrintConfig(); },
       " - Monitor Card Type= [Rev2 or RevC]\n - Output Monitor 1 = 17\n - Input Monitor 1  = 18\n"
       " - Output Monitor 2 = 19\n - Input Monitor 2  = 20\n - Redundant XPTS = Auto\n - Frames = 1\n"},
      {[&] { router.PrintXptFanMode(); }, "Mode: Auto speed control mode\nCurrent Target Temperature = 70\n"},
  };
  for (const auto& [page, expected] : pages)
    EXPECT_THAT(Printed(page), AllOf(HasSubstr(expected), Not(HasSubstr("Frame  2"))));
}

TEST_F(SmallRouter, TheMappingTestFindsAnOutputThatDoesNotShowItsInput) {
  cards.SetInputRate(30, sim::Rate::SD_270);
  cards.SetMainPathDead(3, true);
  EXPECT_EQ(Printed([&] { system_mapping_test(router, 29, 39, 1, 2); }),
            "Starting system mapping test: OP2 - OP3\n"
            "OP2: Routing IP30 to OP2 and IP40 to all other outputs\n"
            "- ERROR: Output 3 video error (STD 0 != 1485)\n"
            "OP3: Routing IP30 to OP3 and IP40 to all other outputs\n"
            "- ERROR: Output 3 video error (STD 0 != 270)\n");
  EXPECT_EQ(board.InputAt(2), 40);

  // The first card's place in a second frame is no card of this one.
  EXPECT_THAT(Printed([&] { system_mapping_test(router, 29, 39, 576, 576); }),
              testing::EndsWith("\n- No output card present, skipping\n"));
  EXPECT_EQ(Printed([&] {
              EXPECT_FALSE(video_path_check(router, 0, 20, 29, 39, true));
              EXPECT_TRUE(video_path_check(router, 20, 20, 29, 39, true));
            }),
            "- ERROR: Output 1 input is 1 not 30 or 40\n"
            "- ERROR: Output 3 video error (STD 0 != 270)\n"
            "- ERROR: Could not retrieve OP 21\n");
}

class ThreeOutputRouter : public RunningRouter {
 protected:
  ThreeOutputRouter()
      : RunningRouter(R"(
          obj RouterConfig() { OutputSize = 3 monitorCard = 0 }
          obj SubFrame(1) { obj OutputCard(1) { Outputs = 18 } }
          obj DST(1) { route = "1,3,1,1" }  obj DST(2) { route = "1,3,2,2" }  obj DST(3) { route = "2,3,3,3" })") {
  }
};

TEST_F(ThreeOutputRouter, TheFastTestRoutesBothInputsInGrowingBlocks) {
  cards.SetInputRate(30, sim::Rate::SD_270);
  board.console().Clear();
  const auto done = board.Spawn([&] { video_path_test(router, 29, 39, false); });

  std::vector<std::vector<int>> stages;
  while (!*done && stages.size() < 10) {
    board.RunFor(1s);
    const std::vector<int> routes = {*board.InputAt(1), *board.InputAt(2), *board.InputAt(3)};
    if (stages.empty() || routes != stages.back()) stages.push_back(routes);
  }
  EXPECT_EQ(stages, (decltype(stages){
                        {30, 40, 30}, {30, 30, 40}, {30, 30, 30}, {40, 30, 40}, {40, 40, 30}, {40, 40, 40}}));
  EXPECT_THAT(board.console().text(),
              AllOf(StartsWith("Starting video path test (3 outputs):\n- Routing 30 & 40 step 1\n"),
                    HasSubstr("- Routing 40 & 30 step 4\n"), Not(HasSubstr("ERROR"))));
}

}  // namespace
}  // namespace zmx::test
