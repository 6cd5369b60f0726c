// Outputs that lose their main path. On the wire the modes are sources of level A: 4 is auto main, 5 auto
// red and 6 auto shadow.
#include <gmock/gmock.h>

#include "kernel/trace.h"
#include "report/alarm.h"
#include "sim/frame/card_cage.h"
#include "tests/support/board.h"
#include "tests/system/studio_variants.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr sim::Time LONG_ENOUGH = 6s;  // For any one step.

// The first 40 outputs carry the input of their own number, and are being watched.
class WatchedOutputs : public Board {
 public:
  explicit WatchedOutputs(const test::Setup& setup = one_controller()) : Board(Boot::FIRMWARE, setup) {
    RunUntilReady();
    client.emplace(Connect(top(), 3737));
    client->SendLine(".MV1-40,1-40,A1-40,4");
    trace_mask = TRACE_XPT_REDUNDANCY;
    EXPECT_TRUE(console().WaitFor("standard has changed", 60s));
    RunFor(3s);
    client->ReadAll();
    console().Clear();
  }

  Lines Tallies() { return client->ReadLines(LONG_ENOUGH); }

  bool AlarmIsActive() {
    bool active = false;
    Run([&] { active = alarm_is_active(ALARM_REDUNDANT_XPT_USED); });
    return active;
  }

  std::optional<Client> client;
};

TEST(OutputRedundancy, OnlyALastingFaultOfTheMainPathMovesAnAutomaticOutput) {
  WatchedOutputs frame;
  sim::CardCage& cards = frame.cards();

  cards.SetMainPathDead(50, true);  // In a manual mode.
  cards.SetInputRate(2, sim::Rate::NO_SIGNAL);
  cards.SetInputRate(3, sim::Rate::HD_2970);  // More than its output card can carry.
  cards.SetMainPathDead(3, true);
  cards.SetMainPathDead(4, true);
  frame.RunFor(1s);
  cards.SetMainPathDead(4, false);
  EXPECT_THAT(frame.Tallies(), IsEmpty());

  cards.SetMainPathDead(5, true);
  EXPECT_EQ(frame.client->ReadLine(LONG_ENOUGH), ".UA005,006");
  cards.SetMainPathDead(5, false);
  EXPECT_THAT(frame.Tallies(), ElementsAre(".UA005,004"));
  EXPECT_FALSE(frame.AlarmIsActive());
  const std::string steps(frame.console().text());
  for (const char* step :
       {"fault detected \\(level auto main, signal MAIN_BAD_RED_BAD, count [1-9]",
        "main still faulty, go to shadow mode \\(level auto main, signal MAIN_BAD_RED_BAD",
        "main good, leave shadow mode \\(level auto shadow, signal MAIN_GOOD, count [0-9]+\\)\n"})
    EXPECT_THAT(steps, testing::ContainsRegex(std::string("\nOP5 +[0-9]+\\.[0-9]{6} ") + step));

  cards.SetMainPathDead(12, true);
  EXPECT_EQ(frame.InputAt(12), std::nullopt);
  EXPECT_THAT(frame.Tallies(), ElementsAre(".UA012,006", ".UA012,005"));
  EXPECT_EQ(frame.InputAt(12), 12);
  EXPECT_TRUE(frame.AlarmIsActive());

  cards.SetMainPathDead(12, false);
  EXPECT_THAT(frame.Tallies(), IsEmpty()) << "only an operator brings it back";
  EXPECT_EQ(frame.client->Ask(".SA12,4"), ".UA012,004");
  frame.RunFor(2s);
  EXPECT_FALSE(frame.AlarmIsActive());

  cards.card(sim::CardCage::FIRST_CROSSPOINT_CARD).Pull();
  ASSERT_TRUE(frame.console().WaitFor("OP40 main XPT lost, fast track redundant", 15s));
  frame.RunFor(2s);
  for (const int output : {1, 12, 40}) EXPECT_EQ(frame.InputAt(output), output);
}

TEST(OutputRedundancy, ASharedPathGoesOnlyToAnOutputWithPriorityAndNeverFromAManualOne) {
  auto setup = one_controller();
  change_file(setup, "FrameConfig.kvml", "\"1,3,2,2\"", "\"1,3,2,1\"");
  change_file(setup, "FrameConfig.kvml", "\"1,3,4,4\"", "\"1,3,4,3\"");
  add_output_exception(setup, "Xpt Redundancy Output Priority", 1, 2, 3);
  WatchedOutputs frame(setup);
  EXPECT_EQ(frame.client->Ask(".SA1,5"), ".UA001,005");
  EXPECT_EQ(frame.client->Ask(".SA4,2"), ".UA004,002");

  for (const int output : {1, 2, 3}) frame.cards().SetMainPathDead(output, true);
  EXPECT_THAT(frame.Tallies(), ElementsAre(".UA001,004", ".UA002,006", ".UA002,005"));
  EXPECT_EQ(frame.InputAt(2), 2);
  EXPECT_EQ(frame.InputAt(4), 4);
  EXPECT_TRUE(frame.console().Contains("OP2 xpt in use by complimentary output"));
  EXPECT_TRUE(frame.console().Contains("OP3 xpt in use by manual output"));
}

TEST(OutputRedundancy, AnInputMonitorHasTheRedundantPathOfItsCardForFiveMinutes) {
  WatchedOutputs frame;
  trace_mask = 0;
  frame.client->SendLine(".SV1730,19");
  frame.client->ReadAll();
  frame.cards().SetMainPathDead(20, true);

  EXPECT_EQ(frame.client->ReadLine(298s), "");
  EXPECT_THAT(frame.Tallies(), ElementsAre(".UV1730,000", ".UA020,006", ".UA020,005"));
}

}  // namespace
}  // namespace zmx::test
