// How soon and how fast takes reach the cards, while these are being polled. All figures are in simulated
// time, and so are the same on every machine.
#include <benchmark/benchmark.h>

#include <map>

#include "kernel/timeout.h"
#include "router/take/entry_points.h"
#include "sim/frame/references.h"
#include "tests/support/board.h"
#include "tests/support/crosspoint_tap.h"

namespace zmx::test {
namespace {

constexpr u16 TALVEX_PORT = 3737;
constexpr int OUTPUTS = 576;

// Single takes at random moments, some of them while a salvo is being written.
void TakeLatency(benchmark::State& state) {
  constexpr TSrcDest TAKES = 500;
  constexpr u32 LONGEST_PAUSE_MS = 30;

  for (auto _ : state) {
    Board board(Boot::FIRMWARE, {});
    board.RunUntilReady();
    CrosspointTap tap(board);
    Client salvos = board.Connect(board.bottom(), TALVEX_PORT);

    std::map<int, sim::u64> accepted_at;
    board.Run([&] {
      for (TSrcDest output = 0; output < TAKES; ++output) {
        if (output % 20 == 0) salvos.SendLine(".MV577-1152,9");
        sleep_ms(board.engine().random().Below(LONGEST_PAUSE_MS));
        u16 levels = LEVEL_BIT_VIDEO;
        if (update_xpt_SINGLE(7, output, &levels))
          accepted_at[output + 1] = board.references().switching_points(0);
      }
    });
    board.RunFor(1s);

    sim::u64 longest = 0;
    int sent = 0;
    for (const CrosspointTap::Packet& packet : tap.Take()) {
      for (const auto& [output, source] : packet.routes) {
        if (!accepted_at.contains(output)) continue;
        longest = std::max(longest, packet.switching_points[0] - accepted_at[output]);
        ++sent;
      }
    }
    if (sent != TAKES) state.SkipWithError("a take was lost");
    state.counters["take_latency_frames_max"] = static_cast<double>(longest);
  }
}

// In how many different frames the outputs of one list take change.
void Salvo(benchmark::State& state) {
  for (auto _ : state) {
    Frame frame = Frame::Started();
    Client client = frame.Connect(frame.top(), TALVEX_PORT);
    int most_frames = 0;
    for (int source = 2; source < 22; ++source) {
      client.SendLine(".MV1-576," + std::to_string(source));
      int frames = 0;
      for (int switched = 0, steps = 0; switched < OUTPUTS && steps < 25; ++steps) {
        frame.RunFor(13ms);
        int now_switched = 0;
        for (int output = 1; output <= OUTPUTS; ++output) now_switched += frame.InputAt(output) == source;
        frames += now_switched > std::exchange(switched, now_switched);
      }
      if (frame.InputAt(OUTPUTS) != source) state.SkipWithError("a salvo was lost");
      most_frames = std::max(most_frames, frames);
      client.ReadAll();
    }
    state.counters["salvo_frames_max"] = most_frames;
  }
}

// The standby is given every output in every frame, which is more than the link can carry. A packet of 42
// takes a tick, and so does each poll of a card, which sleeps once while its request leaves.
void FullLoad(benchmark::State& state) {
  constexpr int SECONDS = 4;
  constexpr int FRAMES_A_SECOND = 25;

  for (auto _ : state) {
    Frame frame = Frame::Started();
    Client client = frame.Connect(frame.bottom(), TALVEX_PORT);
    CrosspointTap tap(frame);
    const auto load = [&](int seconds) {
      for (int i = 0; i < seconds * FRAMES_A_SECOND; ++i) {
        client.SendLine(".MV1-1728," + std::to_string(1 + i));
        frame.RunFor(1000ms / FRAMES_A_SECOND);
      }
      return tap.TakeRoutes().size();
    };
    load(1);
    state.counters["crosspoints_per_second"] = static_cast<double>(load(SECONDS)) / SECONDS;
  }
}

BENCHMARK(TakeLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Salvo)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FullLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
