// Takes on the monitor destinations. In the studio 1729, 1731... show outputs, and 1730, 1732... inputs.
#include <gmock/gmock.h>

#include "sim/frame/card_cage.h"
#include "tests/support/crosspoint_tap.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

using testing::Contains;
using testing::ElementsAre;

constexpr u8 SPACE_SELECTION = 51;
constexpr int MONITOR_A = sim::CardCage::FIRST_MONITOR_CARD;
constexpr int MONITOR_B = MONITOR_A + 1;
constexpr int SECOND_FRAME = sim::CardCage::CARDS_PER_FRAME;

struct Selection {
  int card;
  u16 line;
  u16 value;
};

TEST(Monitor, EachKindOfRouteMakesItsSelectionsAndCrosspoints) {
  // The crosspoints count from 1, so the first bus output is 2048.
  const struct {
    const char* take;
    std::vector<Selection> selections;
    std::vector<CrosspointTap::Route> crosspoints;
  } cases[] = {
      {".SV1738,295", {{41, 4, 6}, {MONITOR_A, 4, 8}}, {{2044, 295}}},
      {".SV1730,183", {{19, 0, 2}, {MONITOR_B, 9, 2}, {MONITOR_A, 0, 32}}, {{2039, 183}, {2048, 183}}},
      {".SV1735,20", {{2, 3, 1}, {MONITOR_A, 10, 17}, {MONITOR_B, 3, 35}}, {{2038, 20}, {2045, 20}}},
      {".SV1734,600", {{SECOND_FRAME + MONITOR_A, 2, 1}, {MONITOR_A, 2, 50}}, {{2046, 600}}},
      {".SV1729,601", {{SECOND_FRAME + MONITOR_A, 0, 0x100 + 17}, {MONITOR_A, 0, 0x100 + 49}}, {{2048, 25}}},
  };

  auto setup = one_controller();
  setup.options.frames = 2;
  change_file(setup, "FrameConfig.kvml", "  obj SubFrame(1) {",
              "obj SubFrame(2) { SubFrameAddress = 1 } obj SubFrame(1) {");
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), 3737);
  CrosspointTap tap(frame);

  for (const auto& [take, selections, crosspoints] : cases) {
    SCOPED_TRACE(take);
    client.SendLine(take);
    EXPECT_THAT(client.ReadLines(), testing::Not(Contains(".E")));
    EXPECT_EQ(tap.TakeRoutes(), crosspoints);
    for (const auto& [card, line, value] : selections)
      EXPECT_EQ(frame.cards().card(card).Written(SPACE_SELECTION, line), value) << "card " << card;
  }
  EXPECT_EQ(client.Ask(".IV1730"), ".AV1730,000") << "it shares its bus with 1729";
  EXPECT_EQ(client.Ask(".SV1738,183"), ".E") << "it has no chain to the other group";
  EXPECT_EQ(client.Ask(".SV1730,1025"), ".E");

  EXPECT_EQ(client.Ask(".BL1730"), ".BA1730,255");
  EXPECT_EQ(client.Ask(".SV1730,1"), ".E");
  EXPECT_EQ(client.Ask(".BU1730"), ".BA1730,000");
}

TEST(Monitor, OddlyPlacedDestinationsDisturbNoOtherAndGetNoChainThatDoesNotExist) {
  auto setup = one_controller();
  change_file(setup, "FrameConfig.kvml", "OutputMonitor(1) { monDst = 1729 }",
              "OutputMonitor(1) { monDst = 1744 }");
  change_file(setup, "FrameConfig.kvml", "InputMonitor(8) { monDst = 1744 }",
              "InputMonitor(8) { monDst = 1729 }");
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), 3737);

  client.SendLine(".SV1744,40");
  EXPECT_THAT(client.ReadLines(), ElementsAre(".UV1744,040"));
  client.SendLine(".SV1729,150");
  EXPECT_THAT(client.ReadLines(), ElementsAre(".UV1729,150"));
  EXPECT_EQ(client.Ask(".SV1729,1"), ".E");
}

TEST(Monitor, AControllerThatIsStillStartingLearnsOfAMonitorThatWasStopped) {
  Frame frame = Frame::Started();
  Client top = frame.Connect(frame.top(), 3737);
  top.SendLine(".SV1729,1");
  EXPECT_THAT(top.ReadLines(), Contains(".UV1729,001"));

  frame.bottom().PowerOff();
  frame.bottom().PowerOn();
  frame.console(Slot::BOTTOM).Clear();
  ASSERT_TRUE(frame.console(Slot::BOTTOM).WaitFor("Waiting for boot to complete", 60s));
  frame.RunFor(2300ms);  // It has asked for the route table for the last time.
  top.SendLine(".SV1731,2");
  frame.RunFor(3s);

  top.ReadAll();
  Client bottom = frame.Connect(frame.bottom(), 3737);
  EXPECT_EQ(bottom.Ask(".IV1729"), ".AV1729,000") << "1731 has taken its card";
  EXPECT_EQ(bottom.Ask(".IV1731"), top.Ask(".IV1731"));
}

// The partner stops 1729 after the last answer that a starting bottom had from it, which cannot stop it
// itself: it cannot yet read its table. The bottom takes its table at a whole second, just after the top
// filed the refresh of that stop, and sets up both monitors of the card again, 1729 last, which starts it
// once more. The refresh comes after, in the same round as that stop of its own, and must still stop it.
TEST(Monitor, AStartingControllerHeedsThePartnersStopOfAMonitorThatItStartedAgain) {
  using std::chrono::milliseconds;
  Frame frame = Frame::Started();
  Client top = frame.Connect(frame.top(), 3737);
  top.SendLine(".SV1729,20");
  EXPECT_THAT(top.ReadLines(), Contains(".UV1729,020"));

  const auto restart_bottom = [&] {
    frame.bottom().PowerOff();
    frame.bottom().PowerOn();
    frame.console(Slot::BOTTOM).Clear();
  };
  const auto after_second = [&](sim::Time time) {
    return time - std::chrono::floor<std::chrono::seconds>(time);
  };

  // How long the bottom takes from its power to its table; the line comes within 10 ms of the table.
  restart_bottom();
  const sim::Time on = frame.now();
  ASSERT_TRUE(frame.console(Slot::BOTTOM).WaitFor("Startup sync completed", 60s));
  const sim::Time to_sync = frame.now() - on;

  for (const milliseconds shift : {0ms, 20ms, 40ms}) {
    SCOPED_TRACE(testing::Message() << "shifted by " << shift.count() << " ms");
    // Its table is to come at the first frame of a second.
    const sim::Time lead = 1s + shift - after_second(to_sync) - 100ms;
    frame.RunFor(2s - after_second(frame.now()) + (lead < 0s ? lead + 1s : lead));
    top.SendLine(".SV1729,20");
    frame.RunFor(100ms);
    restart_bottom();
    const sim::Time sync = frame.now() + to_sync;
    frame.RunFor(sync - 500ms - frame.now());
    top.SendLine(".SV1731,21");
    frame.RunFor(sync + 3s - frame.now());

    top.ReadAll();
    Client bottom = frame.Connect(frame.bottom(), 3737);
    EXPECT_EQ(top.Ask(".IV1729"), ".AV1729,000") << "1731 has taken its card";
    EXPECT_EQ(bottom.Ask(".IV1729"), ".AV1729,000");
    EXPECT_EQ(bottom.Ask(".IV1731"), top.Ask(".IV1731"));
  }
}

// Outputs 19-36 have one card, so each of these takes stops the monitor that showed it before. The stop
// asks for a refresh of the stopped monitor, which goes out at the next whole second; the last take falls
// due at one of the switching points around it.
TEST(Monitor, ARefreshNeverBringsBackAMonitorThatALaterTakeStopped) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  for (const sim::Time lead : {10ms, 30ms, 50ms, 70ms, 90ms, 110ms}) {
    SCOPED_TRACE(testing::Message() << "sent " << lead.count() / 1'000'000 << " ms before the second");
    const sim::Time second = std::chrono::ceil<std::chrono::seconds>(frame.now()) + 1s;
    frame.RunFor(second - frame.now());
    for (const auto& [take, tally] : {std::pair{".SV1729,20", ".UV1729,020"},
                                      {".SV1731,21", ".UV1731,021"},
                                      {".SV1729,33", ".UV1729,033"}}) {
      client.SendLine(take);
      client.ReadThrough(tally);
    }
    frame.RunFor(second + 1s - lead - frame.now());
    client.SendLine(".SV1731,34");
    frame.RunFor(3s);
    client.ReadAll();
    EXPECT_EQ(client.Ask(".IV1731"), ".AV1731,034");
    EXPECT_EQ(client.Ask(".IV1729"), ".AV1729,000");
  }
}

TEST(Monitor, WithoutAMonitorCardItsDestinationsAreStillStoredAndTallied) {
  auto setup = one_controller();
  // Said before them, it would keep the destinations from being loaded at all.
  change_file(setup, "FrameConfig.kvml", "obj KnownRouteMap",
              "obj RouterConfig() { monitorCard = 0 } obj KnownRouteMap");
  Frame frame = Frame::Started(setup);
  EXPECT_EQ(frame.Connect(frame.top(), 3737).Ask(".SV1730,9"), ".UV1730,009");
}

}  // namespace
}  // namespace zmx::test
