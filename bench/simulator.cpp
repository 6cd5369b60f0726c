// How fast the default frame runs on this host: both controllers, with all cards being polled.
#include <benchmark/benchmark.h>

#include "tests/support/frame.h"

namespace zmx::test {
namespace {

void IdleFrame(benchmark::State& state) {
  constexpr std::chrono::seconds STRETCH = 60s;
  Frame frame = Frame::Started({.options = {.master_mode = state.range(0) != 0}});
  for ([[maybe_unused]] auto iteration : state) frame.RunFor(STRETCH);
  state.counters["sim_speed"] = {static_cast<double>(STRETCH.count()),
                                 benchmark::Counter::kIsIterationInvariantRate};
}
BENCHMARK(IdleFrame)->ArgName("master")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
