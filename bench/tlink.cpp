// Hosted panels, in simulated time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>

#include "tests/system/tlink/plant.h"

namespace zmx::test {
namespace {

constexpr u8 PANELS = 16;
constexpr u8 SOURCE_KEYS = 8;

double Milliseconds(sim::Time time) { return std::chrono::duration<double, std::milli>(time).count(); }

// The mean time from one poll of a panel to its next, with no key moving.
sim::Time measure_round(Plant& plant, const sim::HostedPanel& panel) {
  constexpr unsigned ROUNDS = 50;
  const auto await_polls = [&](unsigned count) {
    const unsigned goal = panel.Heard(tlink::ON_POLL) + count;
    plant.RunUntil([&] { return panel.Heard(tlink::ON_POLL) >= goal; }, 60s);
    return plant.now();
  };
  const sim::Time start = await_polls(1);
  return (await_polls(ROUNDS) - start) / ROUNDS;
}

// From a source key going down, at any point of the round, until its lamp shows the router's tally. When the
// panels share a destination, each take changes lamps on all of them.
void KeyToLamp(benchmark::State& state) {
  constexpr unsigned PRESSES = 10 * PANELS;
  for ([[maybe_unused]] auto iteration : state) {
    PolledPlant plant(key_panel_line(PANELS, state.range(0) != 0));
    std::vector<sim::HostedPanel*> panels;
    for (u8 address = 1; address <= PANELS; ++address) panels.push_back(&plant.Panel(address));
    const sim::Time round = measure_round(plant, *panels[0]);

    std::vector<double> times;
    for (unsigned press = 0; press < PRESSES; ++press) {
      sim::HostedPanel& panel = *panels[press % PANELS];
      plant.RunFor(1s + plant.engine().random().Below(round));
      u8 key = 1 + press % SOURCE_KEYS;
      if (panel.lamp(key) == ROUTED) key = 1 + key % SOURCE_KEYS;
      const sim::Time pressed = plant.now();
      panel.Tap(key);
      if (!plant.RunUntil([&] { return panel.lamp(key) == ROUTED; }, 5s))
        return state.SkipWithError("a lamp did not light");
      times.push_back(Milliseconds(plant.now() - pressed));
    }
    state.counters["round_ms"] = Milliseconds(round);
    state.counters["lamp_ms_mean"] = std::reduce(times.begin(), times.end()) / PRESSES;
    state.counters["lamp_ms_max"] = std::ranges::max(times);
    state.counters["lamp_rounds_max"] = std::ranges::max(times) / Milliseconds(round);
  }
}
BENCHMARK(KeyToLamp)->ArgName("shared_destination")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zmx::test
