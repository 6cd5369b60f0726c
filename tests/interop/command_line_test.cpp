// zmx-sim itself: its options, its state folder and its commands.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

TEST(CommandLine, EachMistakeGetsOneClearLineAndAFailure) {
  const Simulator simulator("--upgrade --controllers 1");
  struct Case {
    const char* command;
    const char* complaint;
  };
  for (const Case& c : {
           Case{"zmx-sim --colour", "--colour"},
           Case{"zmx-sim --mode boss", "boss"},
           Case{"zmx-sim --controllers 3", "--controllers"},
           Case{"zmx-sim --speed 0", "speed"},
           Case{"zmx-sim --address 192.0.2.1", "loopback"},
           Case{"zmx-sim --state new --config nowhere", "nowhere"},
           Case{"zmx-sim", "in use by another zmx-sim"},
           Case{"ZMX_FTP_PASSWORD=x zmx-sim --state second --address $TOP", "cannot listen on"},
           Case{"zmx-sim --state second --tap nosuchtap", "no TAP device"},
           Case{"truncate -s 100 second/top/sram.bin; zmx-sim --state second", "damaged"},
           Case{"zmx-sim ctl --state second status", "no zmx-sim is running"},
           Case{"zmx-sim ctl dance", "no command"},
           Case{"zmx-sim ctl power top", "usage: power"},
           Case{"zmx-sim ctl power top sideways", "on|off"},
           Case{"zmx-sim ctl power bottom on", "no bottom controller"},
           Case{"zmx-sim ctl wait soon", "seconds"},
       }) {
    const ShellResult result = simulator.Shell(c.command);
    EXPECT_GT(result.status, 0) << c.command;
    EXPECT_THAT(result.output, MatchesRegex("zmx-sim: [^\n]*\n")) << c.command;
    EXPECT_THAT(result.output, HasSubstr(c.complaint)) << c.command;
  }
}

TEST(CommandLine, PowersAControllerAndLogsItsConsole) {
  const Simulator simulator("--upgrade --speed max");
  simulator.Ctl("power bottom off");
  EXPECT_THAT(simulator.Ctl("status"), HasSubstr("bottom: off"));
  simulator.Ctl("power bottom on");
  simulator.Ctl("wait 2");
  EXPECT_EQ(simulator.Shell("grep -ac 'starting the kernel' frame-state/{top,bottom}/console.log").output,
            "frame-state/top/console.log:1\nframe-state/bottom/console.log:2\n");
  EXPECT_EQ(simulator.Shell(std::string("grep -rlD skip ") + Simulator::FTP_PASSWORD + " frame-state").output,
            "");
}

}  // namespace
}  // namespace zmx::test
