// The fuzzer's counters lie among the firmware's globals, which every start puts back.
#pragma once

#include "tests/support/board.h"

namespace zmx::test::fuzz {

// For a restart in the middle of an input: the fuzzer still learns what ran before it.
void power_cycle_keeping_coverage(Board& board);

}  // namespace zmx::test::fuzz
