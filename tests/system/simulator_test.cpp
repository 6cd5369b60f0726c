// The simulated frame itself: a run that fails can be replayed from its seed.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "sim/board/console_uart.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

TEST(Simulator, OneSeedGivesTheSameBytesAtTheSameTimes) {
  const auto run = [](sim::u64 seed) {
    std::vector<std::pair<sim::Time, char>> output;
    Frame frame({.options = {.seed = seed}});
    for (const auto& card : frame.controllers())
      card->console().OnOutput([&](char byte) { output.emplace_back(frame.now(), byte); });
    frame.RunFor(4s);
    return output;
  };
  const auto first = run(5);
  EXPECT_TRUE(first == run(5));
  EXPECT_FALSE(first == run(6));
}

// As a boot loader, which keeps its variables in its own flash, reads them at each power-on.
TEST(Simulator, ReadsTheBootEnvironmentAgainAtEachPowerOn) {
  std::string folder = std::filesystem::temp_directory_path() / "zmx-bootenv-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::filesystem::path file = std::filesystem::path(folder) / "bootenv.txt";
  const auto write = [&](const std::vector<std::string>& environment, std::string_view revision) {
    std::ofstream text(file);
    for (const std::string& line : environment)
      text << (line.starts_with("BRDREV=") ? "BRDREV=" + std::string(revision) : line) << '\n';
  };
  zmx::test::Setup setup = one_controller({.power_on = false});
  setup.prepare = [&](Slot, sim::Memories& memories) {
    write(memories.environment, "E");
    memories.environment_file = file;
  };
  Frame frame(setup);
  const std::vector<std::string> factory = frame.top().memories().environment;
  frame.top().PowerOn();
  EXPECT_TRUE(frame.console().WaitFor("board_rev = 6\n"));

  write(factory, "F");
  frame.top().PowerOff();
  frame.console().Clear();
  frame.top().PowerOn();
  EXPECT_TRUE(frame.console().WaitFor("board_rev = 7\n"));

  frame.top().PowerOff();
  std::ofstream(file) << "BRDREV\n";
  EXPECT_THROW(frame.top().PowerOn(), std::invalid_argument);
  EXPECT_FALSE(frame.top().powered());
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zmx::test
