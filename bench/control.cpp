// The control ports and fail-over, in simulated time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "tests/support/frame.h"

namespace zmx::test {
namespace {

double Seconds(sim::Time time) { return std::chrono::duration<double>(time).count(); }

std::string Take(int output, int input) {
  return ".SV" + std::to_string(output) + "," + std::to_string(input);
}

// The power of the controller in control is cut at each half second of the standby's decision period. The
// time runs until the cards carry a take that was made just after the cut.
void FailOver(benchmark::State& state) {
  constexpr sim::Time DECISION_PERIOD = 6s;
  constexpr sim::Time STEP = 500ms;
  constexpr int OUTPUT = 576;
  std::vector<double> times;
  for ([[maybe_unused]] auto iteration : state) {
    for (sim::Time phase = 0s; phase < DECISION_PERIOD; phase += STEP) {
      Frame frame = Frame::Started();
      frame.RunFor(DECISION_PERIOD + phase);
      frame.top().PowerOff();
      const sim::Time cut = frame.now();
      frame.Connect(frame.bottom(), 3737).Ask(Take(OUTPUT, 7));
      if (!frame.RunUntil([&] { return frame.InputAt(OUTPUT) == 7; }, 60s))
        return state.SkipWithError("the standby did not take over");
      times.push_back(Seconds(frame.now() - cut));
    }
  }
  state.counters["failover_seconds_min"] = std::ranges::min(times);
  state.counters["failover_seconds_max"] = std::ranges::max(times);
}
BENCHMARK(FailOver)->Iterations(1)->Unit(benchmark::kSecond);

// One TCP client sends a take every millisecond, all over the outputs.
void ThousandTakesASecond(benchmark::State& state) {
  constexpr int TAKES = 10000;
  constexpr unsigned SIGNALS = 576;
  for ([[maybe_unused]] auto iteration : state) {
    Frame frame = Frame::Started();
    Client client = frame.Connect(frame.top(), 3737);
    std::map<int, int> taken;
    for (int i = 0; i < TAKES; ++i) {
      const auto output = static_cast<int>(frame.engine().random().Below(SIGNALS) + 1);
      taken[output] = static_cast<int>(frame.engine().random().Below(SIGNALS) + 1);
      client.SendLine(Take(output, taken[output]));
      frame.RunFor(1ms);
    }

    const sim::Time last_take = frame.now();
    sim::Time last_tally = last_take;
    std::map<int, int> told;
    int tallies = 0;
    for (std::string line; !(line = client.ReadLine()).empty(); ++tallies) {
      int output = 0, input = 0;
      if (std::sscanf(line.c_str(), ".UV%d,%d", &output, &input) != 2)
        return state.SkipWithError("a take was refused");
      told[output] = input;
      last_tally = frame.now();
    }
    const auto wrong = std::ranges::count_if(taken, [&](const auto& route) {
      return told[route.first] != route.second || frame.InputAt(route.first) != route.second;
    });
    if (wrong != 0) return state.SkipWithError("a destination's last tally or route is wrong");
    state.counters["tallies"] = tallies;
    state.counters["last_tally_seconds"] = Seconds(last_tally - last_take);
  }
}
BENCHMARK(ThousandTakesASecond)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zmx::test
