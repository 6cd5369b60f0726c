// What the system-controller core adds to a take, and how it carries a salvo. All figures are in simulated
// time.
#include <benchmark/benchmark.h>

#include <set>

#include "sim/frame/references.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

// Starts a frame in master mode, gives it 3 s, and measures the core through its TCP ports. One
// benchmark races a take through the core against one on the slave port; the other sends a single
// salvo and counts the tallies that reach clients on all five core ports.
constexpr u16 SLAVE_PORT = 3737;
constexpr u16 CORE_PORTS[] = {25, 4000, 4001, 4002, 4003};
constexpr int OUTPUTS = 576;
constexpr sim::Time CORE_START = 3s;

Setup master() {
  Setup setup;
  setup.options.master_mode = true;
  return setup;
}

// Pairs of takes, one on the slave port and one through the core, sent at the same random moment.
void CoreTakeLatency(benchmark::State& state) {
  constexpr int TAKES = 300;
  constexpr u32 LONGEST_PAUSE_US = 40'000;

  for (auto _ : state) {
    Frame frame = Frame::Started(master());
    frame.RunFor(CORE_START);
    Client clients[] = {frame.Connect(frame.top(), SLAVE_PORT), frame.Connect(frame.top(), CORE_PORTS[0])};
    int most_later = 0;
    int later = 0;
    // The source is new in each round, so an output that shows it can only have switched for this
    // round's take.
    for (int source = 3; source < 3 + TAKES; ++source) {
      frame.RunFor(frame.engine().random().Below(LONGEST_PAUSE_US) * 1us);
      clients[0].SendLine(".SV1," + std::to_string(source));
      clients[1].SendLine(".SV2," + std::to_string(source));
      std::array<sim::u64, 2> switched_at{};
      // Has a side effect: it notes the switching point at which each output is first seen
      // changed. Zero stands for not yet.
      const auto both_switched = [&] {
        for (const int n : {0, 1})
          if (switched_at[n] == 0 && frame.InputAt(n + 1) == source)
            switched_at[n] = frame.references().switching_points(0);
        return switched_at[0] != 0 && switched_at[1] != 0;
      };
      if (!frame.RunUntil(both_switched, 1s)) return state.SkipWithError("a take was lost");
      // Negative when the core's take switched first: 99 - 100 wraps as unsigned, and the cast
      // makes it -1. Such a round does not count as later.
      const auto frames = static_cast<int>(switched_at[1] - switched_at[0]);
      most_later = std::max(most_later, frames);
      later += frames > 0;
    }
    state.counters["frames_later_max"] = most_later;
    state.counters["percent_later"] = 100.0 * later / TAKES;
  }
}

void CoreSalvo(benchmark::State& state) {
  for (auto _ : state) {
    Frame frame = Frame::Started(master());
    frame.RunFor(CORE_START);
    std::vector<Client> clients;
    for (const u16 port : CORE_PORTS) clients.push_back(frame.Connect(frame.top(), port));

    const sim::Time start = frame.engine().now();
    clients[0].SendLine(".MV1-576,576-1");
    // Takes one line off the sender's connection before the tallies are counted.
    clients[0].ReadLine();
    size_t lost = 0;
    for (Client& client : clients) {
      // A set, so a repeated tally counts once. Each client gets 576 reads, and a line that is no
      // tally uses one up: 574 different tallies add 2 to the loss.
      std::set<std::string> tallies;
      for (int n = 0; n < OUTPUTS; ++n)
        if (const std::string line = client.ReadLine(); line.starts_with(".UV")) tallies.insert(line);
      lost += OUTPUTS - tallies.size();
    }
    state.counters["tallies_lost"] = static_cast<double>(lost);
    state.counters["all_tallied_ms"] = static_cast<double>((frame.engine().now() - start) / 1ms);
  }
}

BENCHMARK(CoreTakeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CoreSalvo)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
