/*
 * Runs the frame counts, the reference page and the timing plane page on a simulated board, and
 * judges them by the counts returned and the text printed. Calls into the router go through Run,
 * and expectations about the console follow once it has returned, on the board that the test built
 * for itself.
 */
#include "router/take/references.h"

#include <gtest/gtest.h>

#include "kernel/timeout.h"
#include "kernel/trace.h"
#include "router/take/frame_sync.h"
#include "router/take/timing_planes.h"
#include "sim/frame/references.h"
#include "tests/support/board.h"

namespace zmx::test {
namespace {

TEST(References, APartnersCountIsAdoptedOnlyWhileTheCounterStandsStill) {
  Board board;
  board.references().FreezeCounter(REFERENCE_50HZ, true);
  board.Run([] {
    frame_sync_init();
    // Longer than the three seconds for which a frozen count is left standing, so the 50 Hz count
    // runs in software by now.
    sleep_ms(3500);
    while (get_ref60_frame() != 10) sleep_ms(1);
    // Leaving just after the count has changed gives the checks below nearly a whole frame before
    // it moves again.
    for (const u16 count = get_ref50_frame(); get_ref50_frame() == count;) sleep_ms(1);

    trace_mask = TRACE_FRAME_SYNC_CHECK_50;
    check_reference_mismatch(1, 1);
    check_reference_mismatch(NO_FRAME_COUNT, NO_FRAME_COUNT);
    EXPECT_EQ(get_ref50_frame(), 1);
    EXPECT_NE(get_ref60_frame(), 1);
  });
  EXPECT_EQ(board.console().Count("REF50 0 != 1 [SRC=SW]\n"), 1u);
}

TEST(References, ThePageTellsLockedUnsupportedAndMissingInputsApart) {
  Board board;
  board.references().SetInput(1, 2);
  board.Run(print_references);
  EXPECT_TRUE(
      board.console().Contains("    1       PAL 50Hz Interlaced        \n"
                               "    2       Non-Supported Reference: HD 1080 23.98Hz Progressive\n"));
  board.references().SetInput(1, std::nullopt);
  board.Run(print_references);
  EXPECT_TRUE(board.console().Contains("    2       No Lock (0x15,0x0)\n"));
}

TEST(TimingPlanes, ThePageShowsARepeatedPlaneAsNotActive) {
  Board board;
  board.Run([] {
    timing_planes_init();
    timing_plane_set(1, timing_plane_get(0));
    timing_plane_set(3, {.ref = 2, .format = 1, .offset = 100, .switch_point = 1});
    print_timing_planes();
  });
  EXPECT_TRUE(
      board.console().Contains("  1   yes      625      Interlaced     Frame       625\n"
                               "  2   no       625      Interlaced     Frame       625\n"
                               "  3   yes      525      Interlaced     Frame       525\n"
                               "  4   yes      ---      Progressive    Field       100 microseconds\n"));
}

}  // namespace
}  // namespace zmx::test
