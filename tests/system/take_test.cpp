// From a client's take to the video at an output.
#include <gmock/gmock.h>

#include "sim/board/peripherals.h"
#include "sim/frame/card_cage.h"
#include "sim/frame/flink_bus.h"
#include "sim/frame/references.h"
#include "sim/peers/rpc_peer.h"
#include "tests/support/crosspoint_tap.h"
#include "tests/system/studio_variants.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing::SizeIs;
using testing::UnorderedElementsAre;

constexpr u16 TALVEX_PORT = 3737;
constexpr int OUTPUTS = 576;
// The most that a take needs in normal running, from its command to the crosspoints. The test with
// failing interrupts allows twice as much.
constexpr sim::Time SWITCHING_TIME = 200ms;

// Gives every output an input of its own.
void route_in_reverse(Frame& frame, Client& client) {
  // The sources are a falling range, so output 1 gets 576, output 2 gets 575 and output 576 gets
  // 1. Each output has its own tally, but a tally does not prove that the cards have switched,
  // hence the wait at the end.
  client.SendLine(".MV1-576,576-1");
  EXPECT_THAT(client.ReadLines(), SizeIs(OUTPUTS));
  frame.RunFor(SWITCHING_TIME);
}

// InputAt gives an optional, so an output without any input, such as one whose card is pulled,
// differs from every number and is listed too.
std::vector<int> outputs_not_in_reverse(const Frame& frame) {
  std::vector<int> outputs;
  for (int output = 1; output <= OUTPUTS; ++output) {
    if (frame.InputAt(output) != OUTPUTS + 1 - output) outputs.push_back(output);
  }
  return outputs;
}

TEST(Take, EitherControllerAcceptsItAndOnlyTheOneInControlSendsIt) {
  Frame frame = Frame::Started();
  Client top = frame.Connect(frame.top(), TALVEX_PORT);
  Client bottom = frame.Connect(frame.bottom(), TALVEX_PORT);
  CrosspointTap tap(frame);

  EXPECT_EQ(top.Ask(".SV12,5"), ".UV012,005");
  EXPECT_EQ(bottom.ReadLine(), ".UV012,005");
  EXPECT_EQ(frame.InputAt(12), 1) << "the cards switch at the count that they were told";
  frame.RunFor(40ms);
  EXPECT_EQ(frame.InputAt(12), 5);
  // Take hands over what was gathered since the last call, so the check after the next take sees
  // only that take's packet.
  const auto packets = tap.Take();
  ASSERT_THAT(packets, SizeIs(1));
  EXPECT_THAT(packets[0].bytes, ElementsAre(0xFF, 0x04, 0x13, 0x00, 0x00, 0x0B, 0x04, 0x26));

  EXPECT_EQ(bottom.Ask(".SV13,6"), ".UV013,006");
  EXPECT_EQ(top.ReadLine(), ".UV013,006");
  frame.RunFor(SWITCHING_TIME);
  EXPECT_EQ(frame.InputAt(13), 6);
  // The order came in through the bottom controller, yet one packet goes out in all: the
  // controller that is not in control must not send a copy.
  EXPECT_THAT(tap.Take(), ElementsAre(testing::Field(&CrosspointTap::Packet::link, 0)));

  // Whichever part of the frame they fall in, two rival takes must leave both controllers of one mind.
  for (int round = 0; round < 12; ++round) {
    // The 7ms moves each round to another part of the frame, while the gap between the rivals runs
    // through 0, 10 and 20ms. Each round has new sources, so a route left from the round before
    // cannot pass for a result.
    frame.RunFor(7ms);
    top.SendLine(".SV14," + std::to_string(100 + round));
    frame.RunFor(round % 3 * 10ms);
    bottom.SendLine(".SV14," + std::to_string(200 + round));
    // Only the last tally counts, since the first rival may be tallied before the second overrides
    // it.
    const std::string tally = top.ReadLines(SWITCHING_TIME).back();
    // Reading the top's tallies has already let the time pass, so 1ms is enough here.
    EXPECT_EQ(bottom.ReadLines(1ms).back(), tally);
    EXPECT_EQ(tally, ".UV014," + std::to_string(frame.InputAt(14).value()));
  }

  // A lock holds on both from the frame in which it is made.
  top.Send(".BL12\r.SV12,7\r");
  // The take is refused even before the lock is tallied: the lock must hold from its own command
  // on, not from its announcement.
  EXPECT_THAT(top.ReadLines(), ElementsAre(".E", ".BA012,255"));
  EXPECT_EQ(bottom.ReadLine(), ".BA012,255");
  EXPECT_EQ(bottom.Ask(".SV12,7"), ".E");
  EXPECT_EQ(bottom.Ask(".SA12,3"), ".UA012,003") << "redundancy ignores locks";
  bottom.Send(".BU12\r.SV12,7\r");
  EXPECT_THAT(bottom.ReadLines(), UnorderedElementsAre(".UV012,007", ".BA012,000"));
  EXPECT_EQ(frame.InputAt(12), 7);
  EXPECT_EQ(frame.cards().bad_packets(), 0u);
}

TEST(Take, ListsGoOutInFullPacketsWithinAFrameAndBadEntriesAreRefusedAlone) {
  auto setup = one_controller();  // Output 1 has crosspoints for the inputs of a second frame too.
  change_file(setup, "FrameConfig.kvml", R"(obj DST(1) { route = "1,3,1,1" })",
              R"(obj DST(1) { route = "1,3,1,1" routeEI = "1,3,1,1" })");
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  CrosspointTap tap(frame);

  route_in_reverse(frame, client);
  EXPECT_THAT(outputs_not_in_reverse(frame), IsEmpty());
  const auto packets = tap.Take();
  // 576 takes in 14 packets make more than 41 to a packet, so the list cannot go out take by take.
  ASSERT_THAT(packets, SizeIs(14));
  // The first and the last packet name the same count, so the whole list switches at one point.
  EXPECT_EQ(packets.front().switching_points[0], packets.back().switching_points[0]);

  for (const char* line : {".SV1,1025", ".SA1,7", ".SA1729,1", ".SB1,1"})
    EXPECT_EQ(client.Ask(line), ".E") << line;
  EXPECT_EQ(client.Ask(".SVA1,1024"), ".UV001,1024");
  // The lists are paired by position: 2 with 9, 3 with 1025 and 4 with 8. Only the middle pair is
  // refused, and its neighbours still go through.
  client.SendLine(".MV2+3+4,9+1025+8");
  EXPECT_THAT(client.ReadLines(), ElementsAre(".E", ".UV002,009", ".UV004,008"));
  // The packets of the reversed routes were taken from the tap above, so these are the routes of
  // the last two commands, without the refused one.
  EXPECT_THAT(tap.TakeRoutes(), ElementsAre(Pair(1, 1024), Pair(2, 9), Pair(4, 8)));
}

// One frame: its route map takes the inputs 1-576 to an output, and nothing above them.
TEST(Take, ASourceThatTheRouteMapCannotBringToTheOutputIsRefusedAndNotTallied) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  ASSERT_EQ(client.Ask(".SV12,5"), ".UV012,005");
  // 577 is the first source beyond the map; 576, the last one within it, is accepted at the end.
  for (const char* line : {".SV12,1024", ".SV12,577"}) EXPECT_EQ(client.Ask(line), ".E") << line;
  client.SendLine(".MV12+13,1024+9");
  EXPECT_THAT(client.ReadLines(), ElementsAre(".E", ".UV013,009"));
  // Gives a take that was refused but sent all the same the time to show at the output.
  frame.RunFor(SWITCHING_TIME);
  EXPECT_EQ(client.Ask(".IV12"), ".AV012,005");
  EXPECT_EQ(frame.InputAt(12), 5);

  EXPECT_EQ(client.Ask(".SV12,576"), ".UV012,576");
  EXPECT_TRUE(frame.RunUntil([&] { return frame.InputAt(12) == 576; }, SWITCHING_TIME));
}

TEST(Take, EachOutputSwitchesWithItsOwnReferenceEvenWhenInterruptsFail) {
  auto setup = one_controller();
  // Output 19 now follows reference 1 while output 1 stays with reference 0, which gives the loop
  // one output for each.
  add_output_exception(setup, "Timing Plane", 2, 19, 36);
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  sim::References& references = frame.references();
  CrosspointTap tap(frame);

  // Every take raises this first, so output 1 gets 11, 12 and 13, and output 19 gets 14, 15 and
  // 16. is_switched compares with the newest value and cannot be satisfied by the take before.
  int source = 10;
  for (const auto& [reference, output] : {std::pair{0u, 1}, {1u, 19}}) {
    SCOPED_TRACE(output);
    const auto take = [&, &output = output] {
      client.SendLine(".SV" + std::to_string(output) + "," + std::to_string(++source));
    };
    const auto is_switched = [&, &output = output] { return frame.InputAt(output) == source; };

    // The other reference does not matter to it.
    references.SkipInterrupts(1 - reference, 10);
    // The take must come just after the count changes, or the exact counts below would depend on
    // chance. With before = 100 it is made at 101, the packet names 103, and the counter reads 104
    // when the switch is seen.
    const auto before = references.switching_points(reference);
    frame.RunUntil([&, &reference = reference] { return references.switching_points(reference) > before; },
                   1s);
    take();
    EXPECT_TRUE(frame.RunUntil(is_switched, SWITCHING_TIME));
    EXPECT_EQ(tap.Take().at(0).switching_points[reference], before + 3);
    EXPECT_EQ(references.switching_points(reference), before + 4);
    frame.RunFor(1s);

    take();
    // This time the interrupts fail after the take has been accepted, not before it.
    frame.RunFor(45ms);
    references.SkipInterrupts(reference, 3);
    EXPECT_TRUE(frame.RunUntil(is_switched, 2 * SWITCHING_TIME));

    // The counter has stood still for 4s when the take arrives, so waiting for a count to be
    // reached cannot be the only way to switch.
    references.FreezeCounter(reference, true);
    frame.RunFor(4s);
    take();
    EXPECT_TRUE(frame.RunUntil(is_switched, 2 * SWITCHING_TIME));
    references.FreezeCounter(reference, false);
    frame.RunFor(1s);
    // The next pass looks at the first packet in the tap, which would otherwise be one of these.
    tap.Take();
  }
}

TEST(Take, WithTwoFramesTheSourcesFrameChoosesTheHalfOfTheRouteMap) {
  auto setup = one_controller();
  setup.options.frames = 2;
  change_file(setup, "FrameConfig.kvml", "  obj SubFrame(1) {",
              "obj SubFrame(2) { obj OutputCard(1) { Outputs = 18 } } obj SubFrame(1) {");
  change_file(setup, "FrameConfig.kvml", "obj DST(1) {",
              R"(obj DST(577) { route = "4,6,1,1" routeEI = "5,6,2,2" } obj DST(1) {)");
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  std::optional<int> word;
  frame.flink(0).SetTap([&](sim::ByteView packet) {
    constexpr sim::u8 WRITE_TO_OUTPUT_577[] = {0xFF, 6, 0x30, 0, 127, 68, 0, 0};
    // in2 reaches the end only if the packet starts with all eight bytes; a shorter packet stops
    // the comparison early. The byte that follows them is the one kept.
    if (std::ranges::mismatch(packet, WRITE_TO_OUTPUT_577).in2 == std::end(WRITE_TO_OUTPUT_577))
      word = packet[8];
  });

  // Output 577 is in the second frame. Source 600 lies above the 576 inputs of the first frame and
  // so beside it, while source 5 comes from the other frame.
  for (const auto& [source, expected_word] : {std::pair{600, 0x09}, {5, 0x12}}) {
    client.SendLine(".MV577," + std::to_string(source) + ",A577,1");
    client.ReadAll();
    // The word is not cleared between passes, but the two values differ: without a second write,
    // 0x09 would still stand where 0x12 is expected.
    EXPECT_EQ(word, expected_word);
    EXPECT_EQ(frame.InputAt(577), source);
  }
}

// The partner answers the first interrogation with the first 576 sources of the video level.
void answer_interrogation(Frame& frame, const std::map<int, sim::u16>& routes) {
  constexpr sim::u32 INTERROGATE = 72;
  constexpr sim::u32 ROUTE_TABLE_SUBSET = 73;
  constexpr sim::u32 PARTNER_ID = 1;
  sim::RpcPeer partner(frame.host(202, sim::BETWEEN_CONTROLLERS), 17750);
  std::optional<sim::Words> asked;
  // A failed ASSERT returns from this function, so the words below are read only when a message
  // was found. It also obliges the function to return void.
  ASSERT_TRUE(frame.RunUntil(
      [&] {
        for (const sim::Words& message : partner.TakeMessages()) {
          // The length is checked first because words 5, 11 and 12 are read, the last two to be
          // sent back in the answer.
          if (message.size() >= 13 && message[5] == INTERROGATE) asked = message;
        }
        return asked.has_value();
      },
      60s));
  // Sources count from zero here, while the outputs in the map count from one. Outputs that are
  // not named offer source 0, which a client sees as input 1.
  std::vector<sim::u16> sources(OUTPUTS, 0);
  for (const auto& [output, source] : routes) sources.at(output - 1) = source;
  sim::Words call = {PARTNER_ID, (*asked)[11], (*asked)[12], 0, OUTPUTS, 0};
  // Two sources share a word, the lower output in the high half: outputs 13 and 14 with 1151 and 6
  // become 0x047F0006. This needs an even number of outputs; 576 give 288 words.
  for (size_t i = 0; i < sources.size(); i += 2) call.push_back(sources[i] << 16 | sources[i + 1]);
  partner.Call({sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), 17750}, ROUTE_TABLE_SUBSET,
               call);
}

// Compares what the controller says with what the cards do, since either could be right alone.
// Numbers are padded to three digits, as in ".AV012,001".
void expect_routes(Frame& frame, const std::map<int, int>& inputs) {
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  for (const auto& [output, input] : inputs) {
    char tally[16];
    std::snprintf(tally, sizeof tally, ".AV%03d,%03d", output, input);
    EXPECT_EQ(client.Ask(".IV" + std::to_string(output)), tally);
    EXPECT_EQ(frame.InputAt(output), input) << output;
  }
}

// Sources above 1024 that battery SRAM or the partner offers: they would be tallied, and never switched.
TEST(Take, AStartingControllerTakesNoRouteThatNoCrosspointPacketCarries) {
  {
    auto setup = one_controller();
    setup.prepare = [](Slot /*slot*/, sim::Memories& memories) {
      // Each output has two bytes, high byte first, after 32 other entries: output 12 is at 2 * 43
      // = 86. Sources count from zero, so 6 returns as input 7, and 1024 is the first that no
      // client could take.
      for (const auto& [output, source] : {std::pair{12, 1024}, {13, 1151}, {14, 6}})
        sim::store_be(&memories.sram[2 * (32 + output - 1)], 2, source);
    };
    Frame frame = Frame::Started(setup);
    expect_routes(frame, {{12, 1}, {13, 1}, {14, 7}});
  }
  // This frame is not started yet, because the partner has to answer while the controller is still
  // starting.
  Frame frame(one_controller());
  answer_interrogation(frame, {{12, 1024}, {13, 1151}, {14, 6}});
  frame.RunUntilReady();
  expect_routes(frame, {{12, 1}, {13, 1}, {14, 7}});
}

TEST(Take, RoutesReturnAfterAPowerCutAndAnUnroutedOutputCostsNoOtherItsRoute) {
  auto setup = one_controller();
  change_file(setup, "FrameConfig.kvml", "obj DST(1) {",
              "obj DST(900) { route = \"1,3,200,1\" } obj DST(1) {");
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  // An output that has no route reports source 0. It must not stop the restoring of the others
  // below.
  ASSERT_EQ(client.Ask(".IV900"), ".AV900,000");
  route_in_reverse(frame, client);
  EXPECT_EQ(client.Ask(".BL3"), ".BA003,255");

  frame.top().PowerOff();
  frame.cards().PowerCycle();
  // Proves that the cards have forgotten their routes, so that those found later can only come
  // from the controller.
  EXPECT_EQ(frame.InputAt(1), std::nullopt);
  frame.top().PowerOn();
  frame.RunUntilReady();
  EXPECT_THAT(outputs_not_in_reverse(frame), IsEmpty());
  // Unlike the routes, the lock does not outlive the power cut.
  EXPECT_EQ(frame.Connect(frame.top(), TALVEX_PORT).Ask(".BI3"), ".BA003,000");
}

TEST(Take, ABadLinkLosesNoRouteAndACardThatIsPutBackGetsItsOwn) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), TALVEX_PORT);

  frame.flink(0).SetFaults(
      {.lost = 0.05, .bad_checksum = 0.05, .late = 0.05, .shortened = 0.05, .foreign = 0.05});
  route_in_reverse(frame, client);
  // Looks again every second, as a damaged packet could also undo a route that was right before.
  for (int second = 0; second < 10; ++second) {
    EXPECT_THAT(outputs_not_in_reverse(frame), IsEmpty());
    frame.RunFor(1s);
  }
  frame.flink(0).SetFaults({});

  const int cards[] = {1, sim::CardCage::FIRST_CROSSPOINT_CARD + 1};
  for (const int card : cards) frame.cards().card(card).Pull();
  frame.RunFor(4s);
  // One card costs 18 outputs and the other 144. The sum holds only because no output depends on
  // both.
  EXPECT_THAT(outputs_not_in_reverse(frame), SizeIs(18 + 144));
  for (const int card : cards) frame.cards().card(card).Insert();
  // No client repeats its takes, so the controller has to send the routes again by itself.
  EXPECT_TRUE(frame.RunUntil([&] { return outputs_not_in_reverse(frame).empty(); }, 5s));
}

TEST(Take, ARestartedControllerTakesItsPartnersRoutesOverThoseItRemembers) {
  Frame frame = Frame::Started();
  Client top = frame.Connect(frame.top(), TALVEX_PORT);
  frame.bottom().PowerOff();
  EXPECT_EQ(top.Ask(".SV12,5"), ".UV012,005");
  EXPECT_EQ(top.Ask(".BL12"), ".BA012,255");

  // Without this, the waits below could be met by lines from the first start.
  frame.console(Slot::BOTTOM).Clear();
  frame.bottom().PowerOn();
  ASSERT_TRUE(frame.console(Slot::BOTTOM).WaitFor("Waiting for boot to complete", 40s));
  // Places the next take after the bottom has asked for the routes and before its sync ends. The
  // delay depends on the timing of the start and has to follow it if that changes.
  frame.RunFor(2500ms);
  EXPECT_EQ(top.Ask(".SV13,6"), ".UV013,006") << "after the last interrogation";
  ASSERT_TRUE(frame.console(Slot::BOTTOM).WaitFor("Startup sync completed"));
  frame.RunFor(1s);

  Client bottom = frame.Connect(frame.bottom(), TALVEX_PORT);
  EXPECT_EQ(bottom.Ask(".IV12"), ".AV012,005");
  EXPECT_EQ(bottom.Ask(".BI12"), ".BA012,255");
  EXPECT_EQ(bottom.Ask(".IV13"), ".AV013,006");
}

TEST(Take, OneMadeWhileNobodyIsInControlIsSentByTheControllerThatRegainsIt) {
  Frame frame = Frame::Started();
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  frame.bottom().peripherals().panel.Hold(sim::Button::TAKE_CONTROL, true);
  // The bottom takes control and is then switched off, which leaves a top controller that runs
  // without being in control.
  ASSERT_TRUE(frame.RunUntil([&] { return !frame.top().InControl(); }, 10s));
  frame.bottom().PowerOff();

  EXPECT_EQ(client.Ask(".SV12,5"), ".UV012,005");
  // Five times the usual switching time, so an unchanged input means that the take is held back
  // and not merely slow.
  frame.RunFor(1s);
  EXPECT_EQ(frame.InputAt(12), 1);

  ASSERT_TRUE(frame.RunUntil([&] { return frame.top().InControl(); }, 20s));
  EXPECT_TRUE(frame.RunUntil([&] { return frame.InputAt(12) == 5; }, 1500ms));
}

}  // namespace
}  // namespace zmx::test
