// The menus with the real telnet program, and on the serial console's pseudo-terminal.
#include <gmock/gmock.h>

#include "tests/interop/simulator.h"

namespace zmx::test {
namespace {

// Chooses every entry of the tree on the terminal `fd`, and answers every question with an empty line.
// What it saw must then be, byte for byte, what the controller sent through its serial port; but for
// the flood of a trace, of which the session drops what finds no room.
constexpr char WALKER[] = R"(
import os, pty, re, select, time, tty
seen = b""
flooded = []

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
        if "Trace Information" in screen.split("|")[1]:
            start = len(seen)
            after = say(number + "\r15")
            flooded.append((start, len(seen)))
        else:
            after = say(number)
        count += 1 + (walk(after) if after.split("|")[1].strip() == title else 0)
    say("x")
    return count

# The serial line is slower than the network, so the log may still be catching up.
def log_after(text, since, seconds=10):
    deadline = time.monotonic() + seconds
    while True:
        with open("frame-state/top/console.log", "rb") as file:
            log = file.read().replace(b"\r", b"")
        found = log.find(text, since)
        if found >= 0 or time.monotonic() > deadline:
            return found, log
        time.sleep(0.1)

def walk_and_compare():
    global seen
    screen = say("")
    seen = b""
    print(walk(screen), "entries")
    ends = [0] + [edge for span in flooded for edge in span] + [len(seen)]
    since = 0
    for start, end in zip(ends[0::2], ends[1::2]):
        piece = seen[start:end].replace(b"\r", b"")
        found, log = log_after(piece, since)
        if found < 0:
            kept, over = 0, len(piece)  # Whether a beginning was logged halves the search.
            while kept < over:
                middle = (kept + over + 1) // 2
                kept, over = (middle, over) if log.find(piece[:middle], since) >= 0 else (kept, middle - 1)
            raise AssertionError(f"output was lost after {kept} of {len(piece)} bytes:\n"
                                 f"seen {piece[max(kept - 200, 0):kept + 200]!r}")
        since = found + len(piece)
)";

void expect_whole_tree(const std::string& open_terminal) {
  // Fast, but not so fast that a busy host would let the session's 45 idle seconds pass.
  const Simulator simulator("--controllers 1 --speed 20");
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
