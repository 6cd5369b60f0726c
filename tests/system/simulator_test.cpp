// The simulated frame itself: a run that fails can be replayed from its seed.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zmx::test
