// What a thread switch costs on the host, beside the host's own way of switching.
#include <benchmark/benchmark.h>
#include <ucontext.h>

#include <deque>

#include "kernel/semaphore.h"
#include "kernel/thread.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int ROUND_TRIPS = 200'000;

template <typename RoundTrip>
double ns_per_switch(RoundTrip round_trip) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < ROUND_TRIPS; ++i) round_trip();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / (2 * ROUND_TRIPS);
}

double swapcontext_ns() {
  static ucontext_t caller;
  static ucontext_t echo;
  std::vector<char> stack(64 << 10);
  getcontext(&echo);
  echo.uc_stack = {.ss_sp = stack.data(), .ss_flags = 0, .ss_size = stack.size()};
  makecontext(
      &echo,
      [] {
        for (;;) swapcontext(&echo, &caller);
      },
      0);
  return ns_per_switch([] { swapcontext(&caller, &echo); });
}

// A post wakes a more urgent thread, which waits again at once: two switches.
double kernel_switch_ns(int64_t blocked_threads) {
  Board board;
  semaphore never;
  semaphore ping;
  std::deque<kthread> bystanders(static_cast<size_t>(blocked_threads));
  double result = 0;
  board.Spawn(
      [&] {
        for (;;) procure(&ping);
      },
      20);
  board.Run([&] {
    const ThreadEntry wait = [](void* event) { return procure(static_cast<semaphore*>(event)), 0; };
    for (kthread& thread : bystanders) kthread_create(&thread, "bystander", 20, wait, &never, 4096);
    result = ns_per_switch([&] { sema_post(&ping); });
  });
  return result;
}

void ThreadSwitch(benchmark::State& state) {
  double ours = 1e9;
  double hosts = 1e9;
  for ([[maybe_unused]] auto iteration : state) {  // The best of each is the least disturbed.
    ours = std::min(ours, kernel_switch_ns(state.range(0)));
    hosts = std::min(hosts, swapcontext_ns());
  }
  state.counters["switch_ns"] = ours;
  state.counters["switch_vs_swapcontext"] = ours / hosts;
}
BENCHMARK(ThreadSwitch)->ArgName("blocked")->Arg(0)->Arg(1000)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
