// What a manager sees of a whole frame, and what it can change.
#include <gmock/gmock.h>

#include "sim/frame/card_cage.h"
#include "sim/frame/fan_tray.h"
#include "sim/frame/flink_bus.h"
#include "tests/support/frame.h"
#include "tests/support/snmp_manager.h"

namespace zmx::test {
namespace {

using testing::IsSupersetOf;
using Objects = std::vector<std::pair<std::string, std::string>>;

// The tree has a fixed size: a walk gives this many names from either controller, and also without
// a router.
constexpr size_t INSTANCE_COUNT = 2679;
constexpr char DESCRIPTION[] = "E.50.58.3.1.0";

std::string xpt_in_use(int output) { return "E.50.58.3.13.1.2." + std::to_string(output); }
std::string automatic(int output) { return "E.50.58.3.13.1.3." + std::to_string(output); }

// Replaces any prepare hook the setup already had. The slot is ignored, so each controller it runs
// for gets the same destination.
Setup with_traps(Setup setup = {}) {
  setup.prepare = [](Slot, sim::Memories& memories) { set_trap_destinations(memories, {250}); };
  return setup;
}

// Failures are reported one by one with the object's name, and the remaining objects are still
// checked.
void expect_values(SnmpManager& manager, const Objects& objects) {
  for (const auto& [name, value] : objects) EXPECT_EQ(manager.Get(name), value) << name;
}

TEST(SnmpStatus, BothControllersDescribeTheFrame) {
  Frame frame = Frame::Started();
  SnmpManager top(frame);
  SnmpManager bottom(frame, Slot::BOTTOM);
  ASSERT_TRUE(frame.top().InControl());
  EXPECT_EQ(top.Walk().size(), INSTANCE_COUNT);
  EXPECT_EQ(bottom.Walk().size(), INSTANCE_COUNT);

  // clang-format off
  expect_values(top, {
      {"1.3.6.1.2.1.1.2.0", "E"}, {"1.3.6.1.2.1.1.6.0", "Unknown"},
      {"E.50.24.2.1.0", "ZMX-FC"}, {"E.50.24.2.3.0", "3"}, {"E.50.24.2.6.0", "r1"},
      {"E.50.24.3.1.0", "ZMX300"}, {"E.50.24.3.2.0", "SIM0001"}, {"E.50.24.3.4.0", "F"}, {"E.50.24.3.5.0", "1"},
      {DESCRIPTION, "ZMX 3G"}, {"E.50.58.3.2.0", "1"}, {"E.50.58.3.3.0", "0"},
      {"E.50.58.3.4.0", "1"}, {"E.50.58.3.5.0", "0"}, {"E.50.58.3.9.0", "0"},
      {"E.50.58.3.10.1.1.74", "74"}, {"E.50.58.3.10.1.2.72", "2"}, {"E.50.58.3.10.1.2.73", "5"},
      {"E.50.58.3.10.1.3.73", "10.10.0.201"}, {"E.50.58.3.10.1.3.74", "10.10.1.202"},
      {"E.50.58.3.10.1.4.1", "2"}, {"E.50.58.3.10.1.4.73", "2"}, {"E.50.58.3.10.1.4.74", "0"},
      {"E.50.58.3.10.1.6.73", ""},
      {"E.50.58.3.11.1.2.10", "0"}, {"E.50.58.3.11.1.3.10", "30"},
      {"E.50.58.3.12.1.2.3", "1"}, {"E.50.58.3.12.1.3.2", "0"}, {"E.50.58.3.12.1.4.2", "2"},
      {"E.50.58.3.12.1.5.4", "145"}, {"E.50.58.3.12.1.6.1", "1"},
      {"E.50.58.4.1.1.3.1", "1"}, {"E.50.58.4.1.1.3.139", "0"}});
  expect_values(bottom, {
      {"E.50.58.3.4.0", "0"}, {"E.50.58.3.5.0", "1"},
      {"E.50.58.3.10.1.3.73", "10.10.1.201"}, {"E.50.58.3.10.1.3.74", "10.10.0.202"},
      {"E.50.58.3.10.1.4.74", "2"}, {"E.50.58.4.1.1.3.139", "1"}});
  // clang-format on
  EXPECT_THAT(top.Get("E.50.58.3.10.1.3.1"), testing::StartsWith("10."));
  EXPECT_NE(top.Get("E.50.58.3.10.1.6.72"), "");
  // The fan keeps its own speed in the simulation, so the reading only has to come within 100 of
  // it.
  EXPECT_NEAR(std::stoi(top.Get("E.50.58.3.11.1.4.1")), frame.fans().Rpm(1), 100);

  // An overlong command and a bus that spoils 5% of its checksums make three error counters rise
  // within the second, while 3.6.0 has to stay at 0.
  frame.Connect(frame.top(), 3737).Ask("." + std::string(300, 'x'));
  frame.flink(0).SetFaults({.bad_checksum = 0.05});
  frame.RunFor(1s);
  EXPECT_EQ(top.Get("E.50.58.3.6.0"), "0");
  for (const char* errors : {"E.50.58.3.7.0", "E.50.58.3.8.0", "E.50.58.3.9.0"})
    EXPECT_GT(std::stoi(top.Get(errors)), 0) << errors;
}

TEST(SnmpStatus, APulledCardOrFanIsTrappedAndShows) {
  // The frame is not started yet: the manager has to exist before it runs, or the traps of the
  // start-up would be missed.
  Frame frame(with_traps(one_controller()));
  SnmpManager manager(frame);
  frame.RunUntilReady();
  // Other traps may come as well, so only the presence of these codes is checked.
  EXPECT_THAT(manager.TrapCodes(), IsSupersetOf({0, 1000, 1277, 1007, 1149}));

  // Cards and fans have the same numbers here as their rows in the tree: card 9 is read at row 9,
  // and fan 3 at row 3.
  frame.cards().card(9).Pull();
  frame.fans().fan(3).fitted = false;
  frame.RunFor(20s);
  // The codes fit the rows that read 1 below: 1000 + 2 * (12 - 1) = 1022, and 1000 + 2 * (78 - 1)
  // = 1154.
  EXPECT_THAT(manager.TrapCodes(), IsSupersetOf({1022, 1154}));
  expect_values(manager, {{"E.50.58.3.10.1.2.9", "4"},
                          {"E.50.58.3.10.1.3.9", "Card Missing"},
                          {"E.50.58.3.10.1.4.9", "1"},
                          {"E.50.58.3.10.1.5.9", "1"},
                          {"E.50.58.3.11.1.2.3", "1"},
                          {"E.50.58.4.1.1.3.12", "1"},
                          {"E.50.58.4.1.1.3.78", "1"}});
}

TEST(SnmpStatus, RedundancyIsTakenLikeAnyRoute) {
  Frame frame = Frame::Started(one_controller());
  SnmpManager manager(frame);
  Client client = frame.Connect(frame.top(), 3737);
  // Puts output 5 into mode 1, which reads as 00 in the steps.
  client.Ask(".SA5,1");

  // On the control port the modes count from 1.
  const struct {
    std::string name;
    int value;
    const char* result;
    // The line the control client gets after the step, empty if none comes. A value out of range
    // causes no line, but a refused change still repeats the present mode.
    const char* tally;
    // The two objects read one after the other, so 10 means path 1 in use with automatic off. Mode
    // 1 shows as 00, mode 2 as 10 and mode 5 as 11.
    const char* path_and_control;
  } steps[] = {
      {xpt_in_use(5), 2, "badValue", "", "00"},   {xpt_in_use(5), 1, "1", ".UA005,002", "10"},
      {automatic(5), 1, "1", ".UA005,005", "11"}, {xpt_in_use(5), 0, "genErr", ".UA005,005", "11"},
      {automatic(5), 0, "0", ".UA005,002", "10"}, {xpt_in_use(5), 0, "0", ".UA005,001", "00"},
  };
  // The order matters, as each step starts from the state the last one left. With automatic on,
  // the path cannot be set; turning it off keeps path 1, and only then can path 0 be taken.
  for (const auto& step : steps) {
    EXPECT_EQ(manager.Set(step.name, ber::integer(step.value)), step.result);
    EXPECT_EQ(client.ReadLine(), step.tally);
    EXPECT_EQ(manager.Get(xpt_in_use(5)) + manager.Get(automatic(5)), step.path_and_control);
  }
}

TEST(SnmpStatus, AnOutputThatTheRouterDoesNotHaveIsAnError) {
  auto setup = one_controller();
  // Shrinks the router to 288 outputs, while the tree keeps its rows beyond that.
  change_file(setup, "FrameConfig.kvml", "OutputSize = 1744", "OutputSize = 288");
  Frame frame = Frame::Started(setup);
  SnmpManager manager(frame);
  for (const auto name : {xpt_in_use, automatic}) {
    EXPECT_EQ(manager.Set(name(288), ber::integer(0)), "0");
    EXPECT_EQ(manager.Set(name(289), ber::integer(0)), "genErr");
    // Reading a row without an output gives 0, so only a set reveals that the output is missing.
    EXPECT_EQ(manager.Get(name(289)), "0");
  }
}

TEST(SnmpStatus, WithoutARouterTheTreeIsWholeButTakesNothing) {
  // With no files there is no router to set up, and the upgrade option must make no difference to
  // what a manager sees.
  for (const bool upgrade : {true, false}) {
    Frame frame(one_controller({.options = {.upgrade = upgrade}, .files = {}}));
    SnmpManager manager(frame);
    // This console line marks how far the start has come, in place of waiting for a frame that is
    // ready.
    ASSERT_TRUE(frame.console().WaitFor("Initialize Redundancy", 60s));
    frame.RunFor(5s);

    EXPECT_EQ(manager.Walk().size(), INSTANCE_COUNT);
    expect_values(manager, {{"E.50.58.3.2.0", "0"},
                            {"E.50.58.3.10.1.2.1", "0"},
                            {"E.50.58.3.10.1.3.1", "Card Missing"},
                            {"E.50.58.3.10.1.4.1", "0"},
                            {"E.50.58.3.10.1.6.1", ""}});
    // Even output 1 is refused here, though the row for it can be read.
    for (const auto name : {xpt_in_use, automatic})
      EXPECT_EQ(manager.Set(name(1), ber::integer(1)), "genErr");
  }
}

TEST(SnmpStatus, TheDescriptionIsShownAndKept) {
  Frame frame = Frame::Started(one_controller());
  SnmpManager manager(frame);
  // The display follows with a delay, so this waits up to 10 s for the exact text.
  const auto shows = [&](const char* text) {
    return frame.RunUntil([&] { return frame.top().DisplayText() == text; }, 10s);
  };
  // Sixteen characters are one too many. The next text has exactly fifteen, with a percent sign
  // and bytes above 127 that must come back as they went in.
  EXPECT_EQ(manager.Set(DESCRIPTION, ber::text(std::string(16, 'x'))), "badValue");
  EXPECT_EQ(manager.Set(DESCRIPTION, ber::text("%s\xFF\x80\1 fifteen..")), "%s\xFF\x80\1 fifteen..");
  frame.RunFor(5s);
  // An empty text is accepted and answered as empty, but from then on the default name is read.
  EXPECT_EQ(manager.Set(DESCRIPTION, ber::text("")), "");
  EXPECT_EQ(manager.Get(DESCRIPTION), "ZMX 3G");
  EXPECT_EQ(manager.Set(DESCRIPTION, ber::text("MCR1")), "MCR1");
  EXPECT_TRUE(shows("MCR1"));

  // The text has this second to be stored. After the power cycle it must still be there in place
  // of the default.
  frame.RunFor(1s);
  frame.top().PowerOff();
  frame.top().PowerOn();
  ASSERT_TRUE(frame.RunUntil([&] { return frame.top().InControl(); }, 60s));
  EXPECT_EQ(manager.Get(DESCRIPTION), "MCR1");
}

}  // namespace
}  // namespace zmx::test
