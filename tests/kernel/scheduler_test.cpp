// Threads, mutexes, semaphores and time-outs, on the real scheduler in simulated time.
#include <gmock/gmock.h>

#include "kernel/critical_section.h"
#include "kernel/mutex.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "sim/board/mpc8270.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Ge;
using testing::HasSubstr;
using testing::Le;

void busy_ms(u32 ms) { cpu::spin(ms * 1000 * cpu::SPIN_TURNS_PER_US); }

TEST(Scheduler, EqualPrioritiesAlternateAtEveryTickAndLowerOnesWait) {
  Board board;
  std::string turns;
  const auto hog = [&](char name) {
    return [&turns, name] {
      while (turns.size() < 8) {
        if (!turns.ends_with(name)) turns += name;
        cpu::spin(100);
      }
    };
  };
  sim::Time start{};
  board.Run([&] {
    sleep_ms(1);
    start = board.now();
    const CriticalSection together;
    board.Spawn([&] { turns += '.'; }, 21);
    board.Spawn(hog('a'), 20);
    board.Spawn(hog('b'), 20);
  });
  EXPECT_EQ(turns, "abababab.");
  EXPECT_THAT(board.now() - start, AllOf(Ge(7ms), Le(8ms + 100us)));
}

TEST(Scheduler, AWokenThreadPreemptsOnlyWhenMoreUrgentAndAskedTo) {
  struct Case {
    int waiter_priority;
    Reschedule when;
    const char* order;
  };
  for (const Case& c : {Case{19, Reschedule::NOW, "wpt"}, Case{19, Reschedule::LATER, "pwt"},
                        Case{20, Reschedule::NOW, "pwt"}, Case{21, Reschedule::NOW, "ptw"}}) {
    Board board;
    semaphore event;
    std::string order;
    board.Spawn([&] { procure(&event), order += 'w'; }, c.waiter_priority);
    const auto post = [&] {
      sleep_ms(2);
      sema_post(&event, c.when);
      order += 'p';
      busy_ms(2);  // Past the next tick.
      order += 't';
      sleep_ms(1);
    };
    board.Run(post, 1s, 20);
    EXPECT_EQ(order, c.order) << c.waiter_priority;
  }
}

TEST(Scheduler, AThreadExitsWithItsResultWakesJoinersAndCanRunAgain) {
  Board board;
  kthread thread;
  board.Run([&] {
    kthread_create(
        &thread, "a name of more than sixteen", 28, [](void*) { return sleep_ms(3), 42; }, nullptr, 8192);
    kthread_join(&thread);
    EXPECT_EQ(thread.exit_value, 42);
    EXPECT_EQ(kthread_state_letter(thread), 'X');
    EXPECT_STREQ(thread.name.c_str(), "a name of more t");

    kthread_start(
        &thread, 5, [](void*) { return busy_ms(2), 7; }, nullptr);
    EXPECT_EQ(thread.exit_value, 7);
    EXPECT_THAT(thread.run_time, AllOf(Ge(tb_ticks_from_ms(2)), Le(tb_ticks_from_us(2100))));
  });
}

TEST(Mutex, GoesToTheMostUrgentWaiterThenInOrderOfArrival) {
  Board board;
  kthread_mutex mutex;
  std::vector<int> order;
  board.Run([&] {
    {
      const MutexLock hold(mutex);
      for (const auto& [id, priority] :
           {std::pair(1, 20), std::pair(2, 20), std::pair(3, 10), std::pair(4, 30)}) {
        board.Spawn(
            [&, id = id] {
              const MutexLock mine(mutex);
              order.push_back(id);
            },
            priority);
        sleep_ms(1);
      }
    }
    EXPECT_FALSE(kthread_owns(mutex));
    EXPECT_NE(mutex.owner, nullptr) << "it is handed over even to a thread that cannot run yet";
    order.push_back(0);
    sleep_ms(1);
  });
  EXPECT_THAT(order, ElementsAre(3, 1, 2, 0, 4));
}

TEST(Mutex, MisuseIsAPanic) {
  Board board;
  kthread_mutex mutex;
  EXPECT_THAT(board.RunToPanic([&] { kthread_release(&mutex); }), HasSubstr("doesn't own mutex"));
  EXPECT_THAT(board.RunToPanic([&] {
    const MutexLock once(mutex);
    const MutexLock twice(mutex);
  }),
              HasSubstr("panic[test]: kthread_obtain_internal: already owns mutex"));
}

TEST(Semaphore, AWaitOnSeveralTakesOneAndGivesTheOtherClaimsBack) {
  Board board;
  semaphore a;
  semaphore b(2);
  board.Run([&] {
    EXPECT_EQ(procure_one({&a, nullptr, &b}), 2);
    EXPECT_TRUE(sema_try_procure(&b));
    EXPECT_FALSE(sema_try_procure(&b));

    board.Spawn([&] {
      sleep_ms(2);
      EXPECT_EQ(a.count, -1);
      const std::array<semaphore*, 3> both = {&b, nullptr, &a};
      sema_post(both);
    });
    EXPECT_EQ(procure_one({&a, nullptr, &b}), 2) << "the first one posted wakes it";
  });
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(b.count, 0);
}

TEST(Timeout, FiresAtTheFirstTickAfterItsDeadlineInOrderOfArming) {
  Board board;
  board.Run([] {
    sleep_ms(1);
    const u64 start = tb_now_us();
    sleep_ms(5);
    EXPECT_NEAR(tb_now_us() - start, 6000, 20);
    sleep_us(50);
    EXPECT_NEAR(tb_now_us() - start, 7000, 20);

    timeout first, second, cancelled;
    const u64 deadline = tb_now_ms() + 10;
    timeout_at_ms(&cancelled, deadline - 5);
    timeout_at_ms(&first, deadline);
    timeout_at_ms(&second, deadline);
    timeout_cancel(&cancelled);
    EXPECT_EQ(procure_one({&cancelled.sema, &second.sema, &first.sema}), 2);
    timeout_complete(&second);
    EXPECT_EQ(tb_now_ms(), deadline);

    timeout_after_hz(&first, 50);
    timeout_complete(&first);
    EXPECT_EQ(tb_now_ms(), deadline + 21);
  });
}

TEST(Timeout, BoundsAWaitForData) {
  Board board;
  semaphore data;
  board.Run([&] {
    EXPECT_FALSE(procure_within_ms(&data, 3));
    EXPECT_EQ(data.count, 0);
    board.Spawn([&] { sleep_ms(2), sema_post(&data); });
    EXPECT_TRUE(procure_within_ms(&data, 100));
    sleep_ms(200);  // Its time-out, which was on the stack, must not fire now.
  });
}

TEST(Timeout, TheTickKeepsItsPhaseWhenSomeAreMissed) {
  Board board;
  board.Run([] {
    sleep_ms(1);
    const u64 start = tb_now_us();
    {
      const CriticalSection critical;
      cpu::spin(3500 * cpu::SPIN_TURNS_PER_US);
    }
    sleep_us(1);
    EXPECT_NEAR(tb_now_us() - start, 4000, 20);
  });
}

TEST(TimeBase, IntervalsHoldAcrossTheWrapOfTheMillisecondClock) {
  Board board;
  board.top().chip().core().PresetTimeBase(((u64{1} << 32) - 2000) * 25'000);
  board.Run([] {
    const u32 before = tb_now_ms32();
    sleep_s(3);
    const u32 after = tb_now_ms32();
    EXPECT_LT(after, before);
    EXPECT_NEAR(after - before, 3001, 1);
    EXPECT_TRUE(is_past(before, after));
  });
}

}  // namespace
}  // namespace zmx::test
