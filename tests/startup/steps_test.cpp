// The start-up steps as the console shows them.
#include <gmock/gmock.h>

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
    Frame frame({.options = {.controllers = 1, .upgrade = upgrade}});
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

}  // namespace
}  // namespace zmx::test
