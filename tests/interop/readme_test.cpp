// The README's tour, typed as it stands, so that it stays true.
#include <gmock/gmock.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "tests/interop/simulator.h"
#include "tests/support/paths.h"

namespace zmx::test {
namespace {

struct Step {
  std::string command;
  std::vector<std::string> output;  // Without the "..." that stand for lines left out.
};

// Collects the commands and their output from the blocks fenced as "```console"; any other fence
// line ends collecting. Within such a block, "$ ls" starts a step with the command "ls".
std::vector<Step> read_tour() {
  std::vector<Step> steps;
  std::ifstream readme(source_path("README.md"));
  bool at_console = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("```")) {
      at_console = line == "```console";
    } else if (at_console && line.starts_with("$ ")) {
      steps.push_back({line.substr(2), {}});
    } else if (at_console && line != "...") {
      // Belongs to the latest command, so a console block has to begin with a "$ " line.
      steps.back().output.push_back(line);
    }
  }
  return steps;
}

// Goes on behind each replacement, so text just put in is not searched again: "aa" with "a"
// replaced by "aa" becomes "aaaa" and the loop ends. The text to replace must not be empty, as
// that would match at every position.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The reader's frame has the default addresses and the reader's password; a test's has its own.
std::string for_this_frame(const std::string& text, const Simulator& frame) {
  // The second replacement cannot hit what the first put in, because a frame's own addresses start
  // at 127.64.
  const std::string addressed =
      replaced(replaced(text, "127.0.1.1", frame.Address(0)), "127.0.1.2", frame.Address(1));
  return replaced(replaced(addressed, "my-secret", Simulator::FTP_PASSWORD), "./run", "zmx-sim");
}

// Links docs and examples into the frame's folder so that the tour's relative paths work there.
// The telnet function gives the real program three seconds of silent input and then its end, and
// hides its exit status, which would otherwise fail the step.
std::string type(const std::string& command, const Simulator& frame) {
  const std::string tree = source_path("").string();
  const ShellResult result =
      frame.Shell("ln -sfn '" + tree + "/docs' '" + tree + "/examples' .\n" +
                  "export SNMPCONFPATH=$PWD SNMP_PERSISTENT_DIR=$PWD/snmp; mkdir -p snmp/cert_indexes\n" +
                  "telnet() { sleep 3 | command telnet \"$@\"; true; }\n" + for_this_frame(command, frame));
  EXPECT_EQ(result.status, 0) << result.output;
  return replaced(result.output, "\r", "");
}

void expect_lines_in_order(const std::string& output, const Step& step, const Simulator& frame) {
  // The added line end lets the first line match as a whole line too. Other lines may stand
  // between the expected ones, which is what "..." in the README allows.
  const std::string text = '\n' + output;
  size_t at = 0;
  for (const std::string& line : step.output) {
    at = text.find('\n' + for_this_frame(line, frame) + '\n', at);
    ASSERT_NE(at, std::string::npos) << "no line \"" << line << "\" in\n" << output.substr(0, 2000);
  }
}

// The line that the frame offers to try once it is ready: a take, answered by its tally.
void expect_the_offered_line_works(const Simulator& frame) {
  const std::string offer = "\nready; try: ";
  const size_t at = frame.greeting().find(offer);
  ASSERT_NE(at, std::string::npos) << frame.greeting();
  const size_t start = at + offer.size();
  // The line is complete, because Start() reads on until the greeting ends with a line end.
  const std::string line = frame.greeting().substr(start, frame.greeting().find('\n', start) - start);
  EXPECT_EQ(type(line, frame), ".UV012,005\n") << line;
}

TEST(Readme, TheTourWorksAsWritten) {
  const std::vector<Step> steps = read_tour();
  // Without this, a README in which no console block is recognised would pass with nothing tried.
  ASSERT_GT(steps.size(), 10u);

  std::unique_ptr<Simulator> frame;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    const size_t run = step.command.find("./run");
    if (run != std::string::npos && step.command.find("./run ctl") == std::string::npos) {
      // The old frame must be gone before the new one starts: addresses come from this process's
      // number, so both would claim the same ones.
      frame.reset();
      frame = std::make_unique<Simulator>(step.command.substr(run + std::strlen("./run")));
      expect_lines_in_order(frame->greeting(), step, *frame);
      expect_the_offered_line_works(*frame);
    } else {
      // Any other command needs a running frame, so the tour has to start one first.
      ASSERT_NE(frame, nullptr);
      expect_lines_in_order(type(step.command, *frame), step, *frame);
    }
  }
}

}  // namespace
}  // namespace zmx::test
