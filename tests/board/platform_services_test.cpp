// The kernel and board services of the system-controller core, and its two-state event.
#include "board/platform_services.h"

#include <gmock/gmock.h>

#include "board/binary_sem.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using Services = CPlatformServices;

// The tick counter wraps: from 0xFFFFFFFE it takes five ticks to reach 3.
static_assert(Services::TickDifference(3, 0xFFFFFFFE) == 5);
// A time that has already passed gives 0, not the huge number that a plain subtraction would.
static_assert(Services::TicksUntil(0xFFFFFFFE, 3) == 5 && Services::TicksUntil(4, 3) == 0);

TEST(PlatformServices, WaitsEndWithAPostOrWithTheTime) {
  Board board;
  semaphore first, second;
  semaphore* const both[] = {&first, &second};
  board.Run([&] {
    const u32 start = Services::GetTicks();
    EXPECT_FALSE(Services::SemaphoreWaitTimeout(&first, 0));
    EXPECT_FALSE(Services::SemaphoreWaitTimeout(&first, 10));
    EXPECT_EQ(Services::SemaphorePend(both, 2, 10), Services::TIMED_OUT);
    EXPECT_EQ(Services::SemaphorePend(both, 0, 10), Services::TIMED_OUT);
    // The wait of 0 returns at once, and the three waits of 10 take at least 30 ticks, the one on
    // no semaphores included.
    EXPECT_NEAR(Services::GetTicks() - start, 32, 2);

    board.Spawn([&] {
      Services::Sleep(5);
      Services::SemaphorePost(&second);
      Services::SemaphorePost(&first);
    });
    // The result is the index of the semaphore that ended the wait, here the one posted first. The
    // post to the other must remain, to be taken exactly once below.
    EXPECT_EQ(Services::SemaphorePend(both, 2, 1000), 1);
    Services::Sleep(1);
    EXPECT_TRUE(Services::SemaphoreWaitTimeout(&first, 0));
    EXPECT_FALSE(Services::SemaphoreWaitTimeout(&first, 0));
  });
  // The count must stay below MAX_PEND_SEM. The array holds just two, so the check has to stop the
  // call first.
  EXPECT_THAT(board.RunToPanic([&] { Services::SemaphorePend(both, MAX_PEND_SEM, 1); }),
              testing::HasSubstr("count < MAX_PEND_SEM"));
}

TEST(PlatformServices, StartsThreadsWithTheCoresDefaults) {
  Board board;
  kthread thread;
  board.Run([&] {
    kthread_join(Services::ThreadStart(
        &thread, [](void*) { return 7; }, nullptr, 0, nullptr));
  });
  EXPECT_THAT(std::tuple(thread.name.view(), thread.priority, thread.stack_size, thread.exit_value),
              testing::FieldsAre("unknown", 19, 0x8000, 7));
}

TEST(BinarySem, AbsorbsASecondSignalAndTellsACancelFromAPulse) {
  Board board;
  CBinarySem event;
  board.Run([&] {
    event.InitResources();
    // The event holds one signal at most, so the cancel is absorbed and the wait reports the
    // pulse.
    event.Pulse();
    event.Cancel();
    EXPECT_TRUE(event.Wait());

    event.Pulse();
    // Discards the pulse. If it stayed, the wait would return true instead of reporting the
    // cancel.
    event.Reset();
    board.Spawn([&] { event.Cancel(); });
    EXPECT_FALSE(event.Wait());
  });
}

}  // namespace
}  // namespace zmx::test
