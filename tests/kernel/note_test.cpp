// The processor's notes to whatever watches the simulated frame.
#include <gmock/gmock.h>

#include "arch/cpu.h"
#include "sim/board/mpc8270.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

// A campaign learns from them what the firmware did, so they must not change when it did it.
TEST(Notes, ReachTheWatcherInOrderAndTakeNoTime) {
  Board board;
  std::vector<std::string> heard;
  board.top().chip().core().OnNote([&](std::string_view note) { heard.emplace_back(note); });
  board.Run([] {
    const u64 before = cpu::time_base();
    for (int i = 0; i < 100; ++i) cpu::note(i % 2 == 0 ? "even" : "odd", i % 2 == 0 ? 4 : 3);
    EXPECT_LE(cpu::time_base() - before, 2u);  // As two reads of the time base take by themselves.
  });
  ASSERT_EQ(heard.size(), 100u);
  EXPECT_THAT(std::vector(heard.begin(), heard.begin() + 3), testing::ElementsAre("even", "odd", "even"));
}

}  // namespace
}  // namespace zmx::test
