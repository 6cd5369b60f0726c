// The front panel as an operator meets it: LEDs, buzzer, display and buttons.
#include "sim/board/front_panel.h"

#include <gtest/gtest.h>

#include "board/card_state.h"
#include "board/panel/board_inputs.h"
#include "board/panel/leds.h"
#include "sim/board/peripherals.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using sim::Button;

sim::FrontPanel& PanelOf(Frame& frame) { return frame.top().peripherals().panel; }

bool Shows(Frame& frame, std::string_view text, sim::Time limit) {
  return frame.RunUntil([&] { return frame.top().DisplayText() == text; }, limit);
}

// From a job: the LED in each of so many passes.
std::string Passes(Board& board, Led led, int count) {
  std::string seen;
  for (int pass = 0; pass < count; ++pass) {
    // The pass comes before the look, so each character is the state that this pass left behind.
    led_update();
    seen += PanelOf(board).Lit(led) ? '*' : '.';
  }
  return seen;
}

TEST(Leds, TheLampTestLightsThemAllAndThenLeavesThoseThatWereSwitchedOn) {
  Board board;
  board.Run([&] {
    led_init();
    led_on(LED_ROUTER_STARTED);
    // LED_COUNT is one past the last LED. Switching it on must leave no trace once the lamp test
    // is over.
    led_on(LED_COUNT);
    // The passes only run the lamp test down, and their text is not used. After 1000 all 22 LEDs
    // are still lit; the next pass ends the test.
    Passes(board, LED_HEARTBEAT, 1000);
    EXPECT_EQ(PanelOf(board).leds(), 0x3FFFFFu);
    led_update();
  });
  EXPECT_EQ(PanelOf(board).leds(), 1u << 20);
  EXPECT_EQ(PanelOf(board).LitNames(), "router-started");
}

TEST(Leds, AFlashStartsAgainButABlinkKeepsItsPhase) {
  Board board;
  board.Run([&] {
    led_flash(LED_FLINK_REPLY, 24);
    EXPECT_EQ(Passes(board, LED_FLINK_REPLY, 2), "**");
    // A flash of 24 lasts four passes. Two have gone by, yet four more follow, so the second call
    // starts the time again.
    led_flash(LED_FLINK_REPLY, 24);
    EXPECT_EQ(Passes(board, LED_FLINK_REPLY, 6), "****..");

    led_flash_on_off(LED_REFERENCE_1, 15, 10);
    EXPECT_EQ(Passes(board, LED_REFERENCE_1, 8), "..***..*");
    // The pattern is two passes dark and three lit. The first eight passes stopped after one lit
    // pass, and the same call again goes on with the other two.
    led_flash_on_off(LED_REFERENCE_1, 15, 10);
    EXPECT_EQ(Passes(board, LED_REFERENCE_1, 5), "**..*");
    led_off(LED_REFERENCE_1);
    EXPECT_EQ(Passes(board, LED_REFERENCE_1, 5), ".....");
  });
}

TEST(BoardInputs, OnlyTheJumperAndTakeControlCanBeAskedAboutByName) {
  Board board;
  PanelOf(board).FitJumper(true);
  PanelOf(board).Hold(Button::SHOW_NAME, true);
  board.Run([&] {
    EXPECT_TRUE(board_input_active(INPUT_SERVICE_JUMPER));
    EXPECT_FALSE(board_input_active(INPUT_TAKE_CONTROL));
    // The button is held down, but asking for it by name still gives false.
    EXPECT_FALSE(board_input_active(INPUT_SHOW_NAME));
    PanelOf(board).Hold(Button::RESET, true);
    EXPECT_TRUE(board_input_active(INPUT_SHOW_ADDRESSES));
  });
}

// An "upgrade" start, in which no router is ever published.
class RunningCard : public testing::Test {
 protected:
  RunningCard() { EXPECT_TRUE(board.RunUntil(init_main_done, 60s)); }

  Board board{Boot::FIRMWARE, one_controller({.options = {.upgrade = true}})};
  // Refers into the board, so it must be declared after it.
  sim::FrontPanel& panel = PanelOf(board);
};

TEST_F(RunningCard, BeepsOnceAndShowsAHeartbeat) {
  board.RunFor(480ms);
  EXPECT_TRUE(panel.Buzzing());
  board.RunFor(40ms);
  EXPECT_FALSE(panel.Buzzing());

  int beats = 0;
  // Ten periods of 334 ms, looked at every millisecond. Each change from dark to lit counts as one
  // beat.
  for (const sim::Time end = board.now() + 10 * 334ms; board.now() < end;) {
    const bool was_lit = panel.Lit(LED_HEARTBEAT);
    board.RunFor(1ms);
    beats += !was_lit && panel.Lit(LED_HEARTBEAT) ? 1 : 0;
  }
  EXPECT_EQ(beats, 10);
}

TEST_F(RunningCard, HoldingResetRestartsItAndLettingGoDoesNot) {
  // Two presses of 1.9 s would be long enough if their times added up. The 2 s run lets go of the
  // button before the next press, and each press gives its own warning.
  for (int press = 0; press < 2; ++press) {
    panel.Press(Button::RESET, 1900ms);
    board.RunFor(2s);
  }
  EXPECT_EQ(board.console().Count("Card about to reset\n"), 2u);
  EXPECT_FALSE(board.console().Contains("Resetting"));

  panel.Press(Button::RESET, 3s);
  EXPECT_TRUE(board.console().WaitFor("Resetting Control Card...\n", 3s));
  EXPECT_TRUE(board.RunUntil([&] { return board.top().boots() == 2; }, 5s));
}

TEST_F(RunningCard, ShowsItsAddressesButHasNoNameToShow) {
  // The name comes from a router, and this start publishes none, so the display stays at its idle
  // text.
  panel.Press(Button::SHOW_NAME, 100ms);
  board.RunFor(200ms);
  EXPECT_EQ(board.top().DisplayText(), "ZMX");

  panel.Press(Button::SHOW_ADDRESSES, 100ms);
  // Each wait goes on from where the last one ended, so the windows must come in this order, with
  // the idle text at the end.
  for (const char* window : {"IP A", "A:10", "2.20", "IP B", "0.20", "ZMX"})
    EXPECT_TRUE(Shows(board, window, 5s)) << window;
}

TEST(Buttons, ShowNameScrollsTheSystemNameOnceAPress) {
  Frame frame = Frame::Started(one_controller());
  sim::FrontPanel& panel = PanelOf(frame);

  // The button stays down through all three checks: the name scrolls by once, the idle text
  // returns, and holding on does not start it again.
  panel.Hold(Button::SHOW_NAME, true);
  EXPECT_TRUE(Shows(frame, "Stud", 20ms));
  EXPECT_TRUE(Shows(frame, "ZMX", 20s));
  EXPECT_FALSE(Shows(frame, "Stud", 5s));

  panel.Hold(Button::SHOW_NAME, false);
  // The release has to last long enough to be noticed, or the next hold would not count as a new
  // press.
  frame.RunFor(20ms);
  panel.Hold(Button::SHOW_NAME, true);
  EXPECT_TRUE(Shows(frame, "Stud", 20ms));
}

TEST(Buttons, TakeControlActsOnlyAfterTwoSeconds) {
  Frame frame = Frame::Started();
  ASSERT_TRUE(frame.top().InControl());
  sim::FrontPanel& standby = frame.bottom().peripherals().panel;

  // Released 100 ms too early, so control must stay where it is for the whole 5 s.
  standby.Press(Button::TAKE_CONTROL, 1900ms);
  EXPECT_FALSE(frame.RunUntil([&] { return !frame.top().InControl(); }, 5s));

  standby.Press(Button::TAKE_CONTROL, 2100ms);
  EXPECT_TRUE(frame.RunUntil([&] { return standby.Lit(LED_IN_CONTROL); }, 20s));
  EXPECT_FALSE(frame.top().InControl());
}

}  // namespace
}  // namespace zmx::test
