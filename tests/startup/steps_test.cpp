// The start-up steps as the console shows them.
#include <gmock/gmock.h>

#include "board/card_state.h"
#include "sim/board/front_panel.h"
#include "sim/board/peripherals.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

struct Line {
  const char* text;
  bool in_upgrade = true;
};

constexpr Line LINES[] = {
    {"Initialize the NOVRAM"},
    {"Initialize the Buzzer"},
    {"Initialize SRAM"},
    {"Initialize RTC"},
    {"Initialise console log"},
    {"Initialize the LEDs"},
    {"Initialize the Ethernet switches and transceivers"},
    {"Initializing network"},
    {"Initialize the protocol task", false},
    {"Initialize the serial tasks", false},
    {"Initialize the ethernet tasks", false},
    {"Initialize onboard PCI"},
    {"Initialize ioxpt"},
    {"Init file system handler"},
    {"Init file systems"},
    {"Init media"},
    {"Init SII0680"},
    {"Attach media"},
    {"Initialize FTPD"},
    {"Initialize the telnet server"},
    {"Initialize the SNMP agent task"},
    {"Initialize the FPGA Interrupts", false},
    {"Initialize Redundancy"},
    {"Initialize the user menu"},
    {"Mounting compact flash disk...", false},
};

TEST(StartUp, RunsItsStepsInOrderAndLeavesTheRouterOutOfAnUpgrade) {
  for (const bool upgrade : {false, true}) {
    SCOPED_TRACE(upgrade ? "upgrade" : "normal");
    Frame frame(one_controller({.options = {.upgrade = upgrade}}));
    frame.RunFor(20s);
    const std::string console = frame.console(Slot::TOP).history();

    size_t previous = 0;
    for (const Line& line : LINES) {
      const size_t at = console.find(line.text);
      ASSERT_EQ(at != std::string::npos, line.in_upgrade || !upgrade) << line.text;
      if (at == std::string::npos) continue;
      EXPECT_GT(at, previous) << line.text;
      previous = at;
    }
    EXPECT_THAT(console, testing::Not(testing::HasSubstr("clearing hi nv cfg area")));
  }
}

// The display shows a window of the text at a time, scrolling through it.
TEST(StartUp, ShowsAUnitThatDidNotStartAsNoAddress) {
  test::Setup setup = one_controller({.options = {.upgrade = true}});
  setup.prepare = [](Slot, sim::Memories& memories) { memories.UnsetVariable("MAC2"); };
  Board board(Boot::FIRMWARE, setup);
  ASSERT_TRUE(board.RunUntil(init_main_done, 60s));

  board.top().peripherals().panel.Press(sim::Button::SHOW_ADDRESSES, 100ms);
  for (const char* window : {"IP A", "A:0.", "0.0.", "0 IP", "IP B", "B:10", "0.20"})
    EXPECT_TRUE(board.RunUntil([&] { return board.top().DisplayText() == window; }, 5s)) << window;
}

}  // namespace
}  // namespace zmx::test
