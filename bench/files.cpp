// What a file costs on the compact flash, in sectors and in simulated time.
#include "tests/support/files.h"

#include <benchmark/benchmark.h>

namespace zmx::test {
namespace {

constexpr CardKind CARDS[] = {{"FAT16, 4 KB clusters", 128 << 10, "-F 16 -s 8"}, FAT32_CARD};
constexpr size_t MEGABYTE = 1 << 20;

// Arguments: the card, the megabytes, and the bytes of each call (1460 is what an upload may arrive in).
// Equal times for each megabyte mean linear growth.
void WriteAndReadFile(benchmark::State& state) {
  const CardKind& kind = CARDS[state.range(0)];
  const std::string contents = noise(state.range(1) * MEGABYTE);
  const auto chunk = static_cast<size_t>(state.range(2));
  const CardImage card(kind);
  FileBoard board(&card);
  state.SetLabel(kind.name);

  const auto measure = [&](const std::string& name, auto transfer) {
    const auto moved = [&] { return board.disk().sectors_read() + board.disk().sectors_written(); };
    const sim::u64 sectors = moved();
    const sim::Time start = board.now();
    board.Run([&] { transfer() ? void() : state.SkipWithError("the file is wrong"); }, 600s);
    const std::chrono::duration<double, std::milli> took = board.now() - start;
    state.counters[name + "_sectors_per_sector"] = double(moved() - sectors) * 512 / double(contents.size());
    state.counters[name + "_ms_per_MB"] = took.count() / double(state.range(1));
  };
  for (auto _ : state) {
    measure("write", [&] { return write_file("[cflash]/large.bin", contents, chunk); });
    measure("read", [&] { return read_file("[cflash]/large.bin", chunk) == contents; });
  }
}
BENCHMARK(WriteAndReadFile)
    ->ArgsProduct({{0, 1}, {1, 8}, {1460, 32768}})
    ->ArgNames({"card", "MB", "call"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zmx::test
