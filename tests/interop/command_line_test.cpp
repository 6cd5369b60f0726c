// zmx-sim itself: its options, its state folder and its commands.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"
#include "tests/support/paths.h"

namespace zmx::test {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// The mistakes are made beside a running simulator, which causes some of them: a plain zmx-sim
// finds the state folder in use, and --address $TOP finds the address taken. Cases that must get
// past the folder name another one. The closing ls may show only frame-state and the folder that
// the damaged case makes itself.
TEST(CommandLine, EachMistakeGetsOneClearLineAndAFailure) {
  // One controller, so that "power bottom on" has nothing to act on.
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
           Case{"zmx-sim --state second --address $TOP", "cannot listen on"},
           Case{"zmx-sim --state second --tap nosuchtap", "no TAP device"},
           Case{"mkdir used; cp -r frame-state/top frame-state/bottom used; "
                "truncate -s 100 used/top/sram.bin; zmx-sim --state used",
                "damaged"},
           Case{"zmx-sim ctl --state second status", "no zmx-sim is running"},
           Case{"zmx-sim ctl dance", "no command"},
           Case{"zmx-sim ctl power top", "usage: power"},
           Case{"zmx-sim ctl power top sideways", "on|off"},
           Case{"zmx-sim ctl power bottom on", "no bottom controller"},
           Case{"zmx-sim ctl wait soon", "seconds"},
       }) {
    const ShellResult result = simulator.Shell(c.command);
    EXPECT_GT(result.status, 0) << c.command;
    // The pattern must match the whole output, so a second line fails it, even one from the cp or
    // truncate of the damaged case.
    EXPECT_THAT(result.output, MatchesRegex("zmx-sim: [^\n]*\n")) << c.command;
    EXPECT_THAT(result.output, HasSubstr(c.complaint)) << c.command;
  }
  // A first start that failed leaves no folder, so the next start is a first start.
  EXPECT_EQ(simulator.Shell("ls").output, "frame-state\nused\n");
}

// Three starts share one folder. The first fails, as $TOP is taken, and must not use up the one
// showing of the password; the second shows it, and the third must not. Each wait lets a simulator
// end before the next opens the folder.
TEST(CommandLine, ShowsAPasswordThatItMadeUpOnceWhenTheFirstStartSucceeds) {
  const Simulator simulator("--upgrade --controllers 1");
  const ShellResult result = simulator.Shell(R"(
    start() { zmx-sim --state second --upgrade --controllers 1 --headless --speed max --address $1; }
    unset ZMX_FTP_PASSWORD
    start $TOP
    start $BOTTOM > first & until grep -qs ready first; do sleep 0.1; done
    zmx-sim ctl --state second quit; wait
    start $BOTTOM > again & until grep -qs ready again; do sleep 0.1; done
    zmx-sim ctl --state second quit; wait
    grep -c 'shown only this once' first again)");
  EXPECT_THAT(result.output, MatchesRegex("zmx-sim: cannot listen on [^\n]*\nfirst:1\nagain:0\n"));
}

TEST(CommandLine, PowersAControllerAndLogsItsConsole) {
  const Simulator simulator("--upgrade --speed max");
  simulator.Ctl("power bottom off");
  EXPECT_THAT(simulator.Ctl("status"), HasSubstr("bottom: off"));
  simulator.Ctl("power bottom on");
  simulator.Ctl("wait 2");
  // The bottom controller starts its kernel twice, at first and after "power bottom on", and its
  // log keeps both lines.
  EXPECT_EQ(simulator.Shell("grep -ac 'starting the kernel' frame-state/{top,bottom}/console.log").output,
            "frame-state/top/console.log:1\nframe-state/bottom/console.log:2\n");
  // An empty list means that no file holds the password as plain text. With -D skip, grep passes
  // over pipes and sockets, on which it could hang.
  EXPECT_EQ(simulator.Shell(std::string("grep -rlD skip ") + Simulator::FTP_PASSWORD + " frame-state").output,
            "");
}

TEST(CommandLine, BeingKilledLosesNoRouteAndNoSetting) {
  const std::string options = "--controllers 1";
  const std::string description = " $TOP:10161 ZMX-FC-MIB::fcDesc.0";
  const std::string snmp =
      "export MIBDIRS='" + source_path("docs").string() + "' MIBS=ZMX-FC-MIB SNMP_PERSISTENT_DIR=$PWD/snmp; ";
  Simulator simulator(options);
  EXPECT_EQ(simulator.Shell(snmp + "snmpset -v1 -c wrcommx" + description + " s 'Studio 2'").status, 0);
  // The sleep keeps the connection open until the answer has come, because nc -q0 leaves as soon
  // as its input ends.
  EXPECT_EQ(simulator.Shell(R"((printf '.SV12,5\r'; sleep 1) | nc -q0 $TOP 3737)").output, ".UV012,005\r");

  simulator.Kill();
  simulator.Start(options);
  EXPECT_EQ(simulator.Ctl("output 12"), "5\n");
  EXPECT_THAT(simulator.Shell(snmp + "snmpget -v1 -c rdcomm" + description).output, HasSubstr("Studio 2"));
}

TEST(CommandLine, CtrlCEndsItAndRestoresTheTerminal) {
  const Simulator simulator("--upgrade --controllers 1");
  // The new session takes the pty as its controlling terminal, as a shell's window would be. The
  // script waits until the terminal's settings have changed, since finding them as before would
  // otherwise prove nothing.
  const ShellResult result = simulator.Shell(R"(python3 - <<'END'
import fcntl, os, pty, subprocess, termios, time
keyboard, terminal = pty.openpty()
before = termios.tcgetattr(terminal)
frame = subprocess.Popen(
    ["zmx-sim", "--upgrade", "--controllers", "1", "--state", "second-state", "--address", os.environ["BOTTOM"]],
    stdin=terminal, stdout=terminal, stderr=terminal, start_new_session=True,
    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
try:
    screen = b""
    while b"ready" not in screen:
        screen += os.read(keyboard, 4096)
    while termios.tcgetattr(terminal) == before:
        time.sleep(0.05)
    os.write(keyboard, b"\x03")
    print("status", frame.wait(20), "restored", termios.tcgetattr(terminal) == before)
finally:
    frame.kill()
END)");
  // Death by the signal itself would give status -2 here, so 0 means an orderly end.
  EXPECT_EQ(result.output, "status 0 restored True\n");
}

}  // namespace
}  // namespace zmx::test
