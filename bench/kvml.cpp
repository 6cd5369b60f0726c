// Reading configuration files: the time for a byte must not grow with the file.
#include "tests/support/kvml.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "router/config/config_parser.h"
#include "syscon/config/panel_config_parser.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

std::string copies(const char* studio_file, s64 count) {
  const std::string one = studio_files().at(studio_file);
  std::string all;
  while (count-- > 0) all += one;
  return all;
}

// Runs the reader over the file for every iteration, and counts so many bytes of text for each.
void measure(benchmark::State& state, std::string file, size_t text_size, const auto& read) {
  for (auto _ : state) {
    CMemStreamBuf stream;
    stream.Init({reinterpret_cast<u8*>(file.data()), file.size()})->Open('r');
    if (!read(stream)) state.SkipWithError("the file was refused");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<s64>(text_size));
  state.SetComplexityN(static_cast<s64>(text_size));
}

void KvmlFrameConfig(benchmark::State& state) {
  const auto parser = std::make_unique<ConfigParser>();
  const auto config = std::make_unique<CZMXFrameConfig>();
  const std::string text = copies("FrameConfig.kvml", state.range());
  measure(state, text, text.size(), [&](CStreamBuf& stream) { return parser->Load(stream, config.get()); });
}
BENCHMARK(KvmlFrameConfig)->RangeMultiplier(8)->Range(1, 64)->Complexity(benchmark::oN);

void KvmlPanel(benchmark::State& state, bool compress) {
  const auto parser = std::make_unique<CPanelConfigParser>();
  const std::string text = copies("keypanel.kvml", 64);
  measure(state, compress ? compressed(text) : text, text.size(),
          [&](CStreamBuf& stream) { return parser->Read(stream, "panel", nullptr); });
}
BENCHMARK_CAPTURE(KvmlPanel, plain, false);
BENCHMARK_CAPTURE(KvmlPanel, compressed, true);

}  // namespace
}  // namespace zmx::test
