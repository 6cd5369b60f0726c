// How much of the 100 Mb/s line one TCP connection fills, in simulated time.
#include "tests/support/network.h"

#include <benchmark/benchmark.h>

#include "net/socket.h"
#include "sim/peers/host.h"

namespace zmx::test {
namespace {

// Opens one TCP connection from the simulated host to the card, then moves 16 MB over it in each
// direction, first to the card and then from it. Each direction is timed separately as a share of
// the line's 12.5 MB/s, and the slower one gives the overall figure.
constexpr u16 PORT = 7;
constexpr size_t TOTAL_BYTES = 16 << 20;
constexpr double LINE_BYTES_PER_SECOND = 100e6 / 8;

// The argument is the size of each call. Headers and gaps count against it, so 0.949 is the most possible.
void BulkTcp(benchmark::State& state) {
  Board board;
  StartNetwork(board);
  board.RunFor(100ms);
  sim::Host::Connection peer;
  int fd = -1;
  board.Run([&] {
    const int listener = socket();
    bind(listener, {.port = PORT});
    listen(listener, 1);
    peer = board.host().Connect({sim::controller_address(Slot::TOP), PORT});
    fd = accept(listener, nullptr);
  });

  sim::Bytes buffer(static_cast<size_t>(state.range(0)));
  const auto line_share = [&](auto transfer, auto arrived) {
    const sim::Time start = board.now();
    board.Run([&] {
      for (size_t moved = 0; moved < TOTAL_BYTES;) {
        // The last call is cut to what remains. A longer send would carry the peer past
        // TOTAL_BYTES, and the test for equality below might never hold.
        const int count = transfer(std::span(buffer).first(std::min(buffer.size(), TOTAL_BYTES - moved)));
        if (count <= 0) return state.SkipWithError("the connection ended");
        moved += static_cast<size_t>(count);
      }
    });
    // The last send can return before its bytes have arrived, so the clock runs on until the peer
    // has them all. For recv the condition is true at once.
    if (!board.RunUntil(arrived, 10s)) state.SkipWithError("not everything arrived");
    // 16 MB in 1.5 s, for example, is 16777216 / 1.5 / 12.5e6, or about 0.895.
    return TOTAL_BYTES / std::chrono::duration<double>(board.now() - start).count() / LINE_BYTES_PER_SECOND;
  };
  for (auto _ : state) {
    peer->Send(std::string(TOTAL_BYTES, 'x'));
    const double inward = line_share([&](std::span<u8> part) { return recv(fd, part); }, [] { return true; });
    const double outward = line_share([&](std::span<u8> part) { return send(fd, part); },
                                      [&] { return peer->received().size() == TOTAL_BYTES; });
    state.counters["to_card"] = inward;
    state.counters["from_card"] = outward;
    state.counters["tcp_line_share"] = std::min(inward, outward);
  }
}
BENCHMARK(BulkTcp)->Arg(1024)->Arg(32768)->ArgName("call")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
