#include "tests/fuzz/coverage.h"

#include <algorithm>

namespace zmx::test::fuzz {
namespace {

constinit std::span<u8> counters;

}  // namespace

// As it is loaded, the firmware tells libFuzzer where its counters are. The linker sends that call here.
void tell_fuzzer(u8* begin, u8* end) asm("__sanitizer_cov_8bit_counters_init");
void on_counters(u8* begin, u8* end) asm("__wrap___sanitizer_cov_8bit_counters_init");

void on_counters(u8* begin, u8* end) {
  counters = {begin, end};
  tell_fuzzer(begin, end);
}

void power_cycle_keeping_coverage(Board& board) {
  const sim::Bytes before(counters.begin(), counters.end());
  board.PowerCycle();
  std::ranges::copy(before, counters.begin());
}

}  // namespace zmx::test::fuzz
