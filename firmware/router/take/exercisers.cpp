/*
 * Makes takes from the background loop, either chopping one output between two sources or stepping
 * blocks of outputs through a table. Both ticks are polled, return at once while their period is
 * 0, and switch through `update_xpt_SINGLE` like other callers.
 */
#include "router/take/exercisers.h"

#include <utility>

#include "kernel/time_base.h"
#include "router/cards/polled_deadline.h"
#include "router/take/entry_points.h"
#include "router/take/references.h"

namespace zmx {

ChopSettings chop_settings;
u32 output_test_period_ms = 0;

namespace {

struct {
  bool source_two_is_next = false;
  int frames_left = 0;
  u16 last_frame = 0;
} chop;

constexpr u32 TEST_STEPS = 4;
constexpr TSrcDest OUTPUTS_PER_BLOCK = 144;

// By block of outputs and by step, counted from 1.
constexpr TSrcDest TEST_SOURCES[][TEST_STEPS] = {
    {1, 5, 2, 6},
    {3, 7, 4, 8},
    {5, 293, 6, 294},
    {7, 295, 8, 296},
};

struct {
  PolledDeadline next_step;
  u32 step = 0;
} output_test;

// Each take has its own level word, for a refused one clears it.
void take_video(TSrcDest source_from_1, TSrcDest destination_from_1) {
  // The settings and the table count from 1, the router from 0.
  u16 level_bits = LEVEL_BIT_VIDEO;
  update_xpt_SINGLE(source_from_1 - 1, destination_from_1 - 1, &level_bits);
}

}  // namespace

void chop_tick() {
  const ChopSettings& settings = chop_settings;
  if (settings.period_frames == 0) return;

  const u16 frame =
      settings.reference == ChopSettings::ON_50HZ_FRAMES ? get_ref50_frame() : get_ref60_frame();
  // The loop may come by several times in one frame; only a changed count goes on. A jump over
  // several frames counts as one.
  if (std::exchange(chop.last_frame, frame) == frame) return;
  // With a period of 3 the count goes 3, 2, 1, and the third new frame makes the next take. At 0,
  // as at the start, the take is immediate.
  if (chop.frames_left > 0 && --chop.frames_left > 0) return;

  take_video(chop.source_two_is_next ? settings.source_two : settings.source_one, settings.destination);
  chop.source_two_is_next = !chop.source_two_is_next;
  chop.frames_left = settings.period_frames;
}

void output_test_tick() {
  const u32 period_ms = output_test_period_ms;
  if (period_ms == 0) return;

  const u32 now = tb_now_ms32();
  output_test.next_step.StartIfIdle(now, period_ms);
  if (!output_test.next_step.Passed(now)) return;

  TSrcDest output = 0;
  for (const auto& sources : TEST_SOURCES) {
    // `output` runs on across the blocks: in step 0, outputs 1 to 144 get source 1 and 145 to 288
    // get source 3.
    for (TSrcDest i = 0; i < OUTPUTS_PER_BLOCK; ++i) take_video(sources[output_test.step], ++output);
  }
  output_test.step = (output_test.step + 1) % TEST_STEPS;
  output_test.next_step.Start(now, period_ms);
}

}  // namespace zmx
