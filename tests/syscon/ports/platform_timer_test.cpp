/*
 * Checks that a timer fires once per start, not before its period is over, and that a stop leaves
 * nothing behind to shorten the next period. A stop before expiry returns the time elapsed and
 * prevents the call.
 */
#include "syscon/ports/platform_timer.h"

#include <gtest/gtest.h>

#include "tests/support/board.h"

namespace zmx::test {
namespace {

struct CountingTimer final : CPlatformTimer {
  void OnTimer() override { ++expiries; }
  int expiries = 0;
};

TEST(PlatformTimer, RunsEachPeriodInFullWhateverWasStoppedBefore) {
  // Declared before the board, so it outlives the board that runs it.
  CountingTimer timer;
  Board board;
  board.Run([&] {
    timer.Init();
    for (int round = 0; round < 3; ++round) {
      timer.Start(100);
      CPlatformServices::Sleep(90);
      EXPECT_EQ(timer.expiries, round);
      CPlatformServices::Sleep(200);
      EXPECT_EQ(timer.expiries, round + 1);
      timer.Stop();
      timer.StopIfRunning();
    }
    timer.Start(100);
    CPlatformServices::Sleep(40);
    EXPECT_NEAR(timer.Stop(), 40, 2);
    CPlatformServices::Sleep(200);
    EXPECT_EQ(timer.expiries, 3);
  });
}

}  // namespace
}  // namespace zmx::test
