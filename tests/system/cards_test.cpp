// The cards of a whole frame, seen from a control client and from the outputs.
#include <gtest/gtest.h>

#include "sim/board/peripherals.h"
#include "sim/frame/card_cage.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

// The tests play a pattern of takes into the simulated frame through the Talvex port, disturb
// cards, bus or power, and compare the input that every output carries with the pattern. Control
// runs from a client to a controller to the cards, while the checks read the cards and outputs
// directly and so don't depend on what the controller believes. The pattern must stand complete
// before a disturbance, since the later counts are of outputs that differ from it. Nothing happens
// between steps unless simulated time is run.
constexpr int OUTPUTS = 576;
constexpr u16 TALVEX_PORT = 3737;

// Register spaces of every card, as the controllers write them.
constexpr u8 SPACE_NETWORK = 127;
constexpr u16 ADDRESS_LAST_BYTE = 0;
constexpr u16 GATEWAY_LAST_BYTE = 8;
constexpr u8 SPACE_MONITOR_LIST = 57;

// No two outputs alike, and none as the factory left it.
int pattern(int output) { return OUTPUTS + 1 - output; }

void take(Client& client, int output, int input) {
  client.SendLine(".SV" + std::to_string(output) + "," + std::to_string(input));
}

// An output without any input counts as off too, because an empty optional never equals a number.
int outputs_off_pattern(const Frame& frame) {
  int count = 0;
  for (int output = 1; output <= OUTPUTS; ++output) count += frame.InputAt(output) != pattern(output);
  return count;
}

bool pattern_returns(Frame& frame, sim::Time limit) {
  return frame.engine().RunUntil([&] { return outputs_off_pattern(frame) == 0; }, limit, 100ms);
}

// The tallies are drained before the count, so the caller gets a client with nothing left over
// from the 576 takes. EXPECT stands here because a gtest ASSERT can't be used in a function that
// returns a value.
Client take_pattern(Frame& frame) {
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  for (int output = 1; output <= OUTPUTS; ++output) take(client, output, pattern(output));
  client.ReadAll();
  EXPECT_EQ(outputs_off_pattern(frame), 0);
  return client;
}

TEST(Cards, AreAllFoundAndGivenTheirAddressesAndRoutes) {
  Frame frame = Frame::Started();
  for (int number = 1; number <= sim::CardCage::CARDS_PER_FRAME; ++number) {
    const sim::Card& card = frame.cards().card(number);
    // A register that was never written holds no value and fails the comparison, so this also
    // proves that the card was found.
    EXPECT_EQ(card.Written(SPACE_NETWORK, ADDRESS_LAST_BYTE), number) << "the last byte of its address";
    EXPECT_EQ(card.Written(SPACE_NETWORK, GATEWAY_LAST_BYTE), 250) << "and of its gateway";
    EXPECT_EQ(card.Written(SPACE_MONITOR_LIST, 0), 0) << "the end of its monitor list";
  }
  for (int output = 1; output <= OUTPUTS; ++output) ASSERT_EQ(frame.InputAt(output), 1) << output;
  EXPECT_EQ(frame.cards().bad_packets(), 0u);
}

TEST(Cards, OneThatIsPulledAndPutBackGetsItsRoutesAgain) {
  Frame frame = Frame::Started(one_controller());
  take_pattern(frame);

  // With one input for each output, a card that carries 18 inputs costs 18 outputs, just like one
  // that carries 18 outputs. The larger loss, 144, is a quarter of the 576.
  struct Case {
    int card;
    sim::Time out;
    int outputs_lost;
  };
  // Output, input and crosspoint cards; some are back before they are missed.
  for (const Case c : {Case{2, 3s, 18}, {57, 0s, 18}, {9, 3s, 18}, {65, 3s, 144}, {68, 0s, 144}}) {
    sim::Card& card = frame.cards().card(c.card);
    card.Pull();
    // No time has run since the pull, so this is the loss before a controller can react. It is
    // exact only if the case before left the whole pattern restored.
    EXPECT_EQ(outputs_off_pattern(frame), c.outputs_lost) << c.card;
    frame.RunFor(c.out);
    card.Insert();
    EXPECT_TRUE(pattern_returns(frame, 5s)) << c.card;
    // The routes can be back before the card is fully set up. Waiting for this register keeps the
    // next pull from overlapping the setup of this card.
    EXPECT_TRUE(frame.RunUntil([&] { return card.Written(SPACE_MONITOR_LIST, 0).has_value(); }, 3s))
        << c.card;
  }
}

TEST(Cards, SilenceAndDamagedRepliesLoseNoRouteAndStopNoTake) {
  Frame frame = Frame::Started(one_controller());
  Client client = take_pattern(frame);

  const sim::FLinkBus::Faults troubles[] = {
      {.lost = 1},
      {.lost = 0.2, .bad_checksum = 0.2, .late = 0.2, .shortened = 0.2, .foreign = 0.2},
  };
  for (const sim::FLinkBus::Faults& trouble : troubles) {
    frame.flink(0).SetFaults(trouble);
    for (int second = 0; second < 6; ++second) {
      frame.RunFor(1s);
      ASSERT_EQ(outputs_off_pattern(frame), 0) << second;
    }
    // The second take puts back the pattern, 577 - 12 = 565, which the checks for the next trouble
    // count on.
    for (const int input : {5, pattern(12)}) {
      take(client, 12, input);
      EXPECT_TRUE(frame.RunUntil([&] { return frame.InputAt(12) == input; }, 200ms));
    }
  }

  frame.flink(0).SetFaults({});
  frame.RunUntilReady();
  // Pulled and put back at the same instant, once the bus works again: the controller must still
  // notice and reload the card.
  frame.cards().card(1).Pull();
  frame.cards().card(1).Insert();
  EXPECT_TRUE(pattern_returns(frame, 5s));
}

TEST(Cards, ASecondFrameCarriesItsOwnOutputsAndOffersItsInputs) {
  test::Setup setup = one_controller();
  setup.options.frames = 2;
  setup.files["FrameConfig.kvml"] = R"(
      obj SubFrame(1) { obj OutputCard(1) { Outputs = 18 } }
      obj SubFrame(2) { obj OutputCard(2) { Outputs = 18 } }
      obj DST(1) { route = "1,3,1,1" routeEI = "1,3,1,1" }
      obj DST(600) { route = "5,6,300,300" routeEI = "5,6,300,300" }
  )";
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), TALVEX_PORT);
  take(client, 1, 1000);
  // Output 600 is the 24th of the second frame (600 - 576). At 18 outputs a card it sits on that
  // frame's second card, the one pulled below. Both inputs lie above 576, so the take on output 1
  // crosses from one frame to the other.
  take(client, 600, 700);
  frame.RunFor(200ms);
  EXPECT_EQ(frame.InputAt(1), 1000);
  EXPECT_EQ(frame.InputAt(600), 700);

  sim::Card& far_card = frame.cards().card(sim::CardCage::CARDS_PER_FRAME + 2);
  // This asks whether anything was written at all; a written zero would fail it.
  EXPECT_FALSE(far_card.Written(SPACE_NETWORK, ADDRESS_LAST_BYTE))
      << "its own frame's controllers configure it";
  far_card.Pull();
  EXPECT_EQ(frame.InputAt(600), std::nullopt);
  far_card.Insert();
  EXPECT_TRUE(frame.RunUntil([&] { return frame.InputAt(600) == 700; }, 10s));
}

// The controller in control finds a card again after it was pulled, and loses its power before it has loaded
// it. The other one knows the card from its own last turn in control, and the card answers as if all was
// well.
TEST(Cards, OneThatWasFoundAgainJustBeforeAPowerCutIsLoadedByTheOtherController) {
  Frame frame = Frame::Started();
  // The top one comes last, so both have had their turn and the top one ends up in control.
  for (const Slot slot : {Slot::BOTTOM, Slot::TOP}) {
    frame.controller(slot).peripherals().panel.Press(sim::Button::TAKE_CONTROL, 2200ms);
    ASSERT_TRUE(frame.RunUntil([&] { return frame.controller(slot).InControl(); }, 10s));
    frame.RunFor(1s);
    frame.RunUntilReady();
  }
  take_pattern(frame);

  sim::Card& card = frame.cards().card(65);
  card.Pull();
  frame.RunFor(1s);
  card.Insert();
  // The fine step of 10us stops the run as soon as the card is up, and the power goes off with no
  // time in between. A coarser step could give the top one time to load the card.
  ASSERT_TRUE(frame.engine().RunUntil([&] { return card.running(); }, 5s, 10us)) << "the top one queries it";
  frame.top().PowerOff();
  ASSERT_TRUE(frame.RunUntil([&] { return frame.bottom().InControl(); }, 13s));
  EXPECT_TRUE(pattern_returns(frame, 20s)) << outputs_off_pattern(frame) << " outputs carry another input";
}

// The controller that takes over loads every card afresh, and no output may pass another input meanwhile.
TEST(Cards, KeepEveryOutputAtEveryInstantOfAFailOver) {
  Frame frame = Frame::Started();
  take_pattern(frame);
  int most_off = 0;
  frame.top().PowerOff();
  frame.engine().RunUntil(
      [&] {
        // The condition never holds, so the run lasts the full 30s and serves only to sample the
        // outputs. The worst count is kept, as a loss that heals would escape a check at the end.
        most_off = std::max(most_off, outputs_off_pattern(frame));
        return false;
      },
      30s, 1ms);
  // Without this, a fail-over that never took place would pass as a flawless one.
  EXPECT_TRUE(frame.bottom().InControl());
  EXPECT_EQ(most_off, 0) << "outputs left their input for a moment";
}

}  // namespace
}  // namespace zmx::test
