// The limits on trace lines that anyone may cause.
#include "kernel/trace_limit.h"

#include <gtest/gtest.h>

#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

// Heartbeats, as a system controller sends them, and a stranger's flood beside them: from one address, and
// from a new address at every call.
TEST(TraceLimitBySender, LeavesEachSenderItsLinesWhateverOthersSend) {
  constexpr u32 HONEST = 0x0A0A0007;
  constexpr u32 STRANGER = 0x0A0A00FA;
  constexpr u32 LINES_PER_SECOND = 8;
  constexpr u32 SECONDS = 3;
  u32 honest_calls = 0;
  u32 honest_lines = 0;
  u32 stranger_lines = 0;
  u32 changing_lines = 0;
  Board board;
  board.Run([&] {
    TraceLimitBySender limit(LINES_PER_SECOND);
    EXPECT_FALSE(limit.Take(TRACE_FC_REDUNDANCY, HONEST));  // The trace is off.
    trace_mask = TRACE_FC_REDUNDANCY;
    u32 next_heartbeat_ms = 0;
    for (u32 call = 0, start = tb_now_ms32(), ms = 0; ms < SECONDS * 1000; ms = tb_now_ms32() - start) {
      stranger_lines += limit.Take(TRACE_FC_REDUNDANCY, STRANGER) ? 1 : 0;
      changing_lines += limit.Take(TRACE_FC_REDUNDANCY, 0x0B000000 + ++call) ? 1 : 0;
      if (ms >= next_heartbeat_ms) {
        next_heartbeat_ms += 250;
        ++honest_calls;
        const std::optional<u32> untraced = limit.Take(TRACE_FC_REDUNDANCY, HONEST);
        honest_lines += untraced == 0u ? 1 : 0;
      }
      sleep_ms(1);
    }
    trace_mask = 0;
  });
  EXPECT_EQ(honest_lines, honest_calls);
  EXPECT_GE(stranger_lines, LINES_PER_SECOND * SECONDS);
  EXPECT_LE(stranger_lines, LINES_PER_SECOND * (SECONDS + 1));
  EXPECT_LE(changing_lines, (2 * LINES_PER_SECOND + 1) * (SECONDS + 1));
}

}  // namespace
}  // namespace zmx::test
