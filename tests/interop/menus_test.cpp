// The menus with the real telnet program, and on the serial console's pseudo-terminal.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

// Chooses every entry of the tree on the terminal `fd`, and answers every question with an empty line.
// What it saw must then be, byte for byte, what the controller sent through its serial port.
constexpr char WALKER[] = R"(
import os, pty, re, select, time, tty
seen = b""

def read_to_prompt():
    global seen
    start = len(seen)
    while True:
        prompted = re.search(rb"(> |number : )$", seen[start:][-20:])
        if not select.select([fd], [], [], 0.02 if prompted else 20)[0]:
            assert prompted, seen[-500:]
            return seen[start:].replace(b"\r", b"").decode("latin-1")
        seen += os.read(fd, 65536)

def say(line):
    os.write(fd, line.encode() + b"\r")
    text = read_to_prompt()
    return text[text.rindex("- \n|"):] if text.endswith("(X) Exit\n> ") else say("")

def walk(screen):
    count = 0
    # Last first, so that the console log is reset before it is shown, and replays no old prompts.
    for number, title in reversed(re.findall(r"^\((\d+)\) (.*)$", screen, re.M)):
        # Some traces never fall silent, so each is followed at once by "Disable all tracing".
        after = say(number + "\r15" if "Trace Information" in screen.split("|")[1] else number)
        count += 1 + (walk(after) if after.split("|")[1].strip() == title else 0)
    say("x")
    return count

# The serial line is slower than the network, so the log may still be catching up.
def logged(text, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        with open("frame-state/top/console.log", "rb") as log:
            if text in log.read().replace(b"\r", b""):
                return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.1)

def walk_and_compare():
    global seen
    screen = say("")
    seen = b""
    print(walk(screen), "entries")
    assert logged(seen.replace(b"\r", b"")), "output was lost"
)";

void expect_whole_tree(const std::string& open_terminal) {
  // The walk's own pauses set its pace. Faster, a busy host would answer the card's packets late in
  // simulated time, and the telnet session would drop what it could not pass on.
  const Simulator simulator("--controllers 1 --speed 5");
  const ShellResult result = simulator.Shell(std::string("python3 - <<'END'") + WALKER + open_terminal +
                                             "\nwalk_and_compare()\nEND");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "184 entries\n");
}

TEST(Menus, WholeTreeWithTelnet) {
  expect_whole_tree(R"(
pid, fd = pty.fork()
if pid == 0: os.execlp("telnet", "telnet", os.environ["TOP"], "10023")
read_to_prompt())");
}

TEST(Menus, WholeTreeOnTheSerialConsole) {
  expect_whole_tree(R"(
fd = os.open("frame-state/top/console", os.O_RDWR | os.O_NOCTTY)
tty.setraw(fd))");
}

}  // namespace
}  // namespace zmx::test
