#include "router/cards/self_tests.h"

#include "kernel/print.h"
#include "kernel/timeout.h"
#include "router/cards/zmx_router.h"

namespace zmx {
namespace {

// For the takes to switch, and for the poll to come round to both readings of every card.
constexpr u32 SETTLE_MS = 2500;

// Between the looks at an output that does not yet show its input's standard.
constexpr u32 RETRY_DELAYS_MS[] = {200, 200, 200, 200, 200, 1000, 1000, 1000, 1000};

// Whether it worked is for the check to find out.
void take(CZMXRouter& router, u16 input, u32 output) {
  u16 level_bits = LEVEL_BIT_VIDEO;
  router.SetXpt_SINGLE(input, static_cast<u16>(output), &level_bits);
}

bool check_video(CZMXRouter& router, u16 output, u16 input) {
  for (size_t tries = 0;; ++tries) {
    const u16 shown = router.GetOutputRateOf(output);
    const u16 expected = router.GetInputRateOf(input);
    if (shown == expected) return true;
    if (tries == std::size(RETRY_DELAYS_MS)) {
      printf("- ERROR: Output %d video error (STD %d != %d)\n", output + 1, shown, expected);
      return false;
    }
    sleep_ms(RETRY_DELAYS_MS[tries]);
  }
}

// The last stage, whose step is beyond the outputs, gives the first input to all of them.
bool run_pass(CZMXRouter& router, u16 outputs, u16 first_input, u16 second_input, bool stopOnVideoError) {
  for (u32 step = 1; step <= 2U * outputs; step *= 2) {
    printf("- Routing %d & %d step %d\n", first_input + 1, second_input + 1, step);
    for (const u32 half : {0, 1}) {
      for (u32 output = 0; output < outputs; ++output) {
        if (output / step % 2 == half) take(router, half == 0 ? first_input : second_input, output);
      }
    }
    sleep_ms(SETTLE_MS);
    if (!video_path_check(router, 0, outputs - 1, first_input, second_input, stopOnVideoError)) return false;
  }
  return true;
}

}  // namespace

bool video_path_check(CZMXRouter& router, u16 first, u16 last, u16 inputA, u16 inputB,
                      bool stopOnVideoError) {
  for (u32 next = first; next <= last; ++next) {
    const auto output = static_cast<u16>(next);
    u16 input = 0;
    if (!router.GetOutputState(output, LEVEL_BIT_VIDEO, &input)) {
      printf("- ERROR: Could not retrieve OP %d\n", output + 1);
    } else if (input != inputA && input != inputB) {
      printf("- ERROR: Output %d input is %d not %d or %d\n", output + 1, static_cast<u16>(input + 1),
             inputA + 1, inputB + 1);
    } else if (router.IsOutputCardPresent(output) && !check_video(router, output, input) &&
               stopOnVideoError) {
      return false;
    }
  }
  return true;
}

void video_path_test(CZMXRouter& router, u16 inputA, u16 inputB, bool stopOnVideoError) {
  const u16 outputs = router.GetActiveConfig().OutputSize;
  printf("Starting video path test (%d outputs):\n", outputs);
  if (run_pass(router, outputs, inputA, inputB, stopOnVideoError))
    run_pass(router, outputs, inputB, inputA, stopOnVideoError);
}

void system_mapping_test(CZMXRouter& router, u16 inputA, u16 inputB, u16 first, u16 last) {
  printf("Starting system mapping test: OP%d - OP%d\n", first + 1, last + 1);
  for (u32 output = first; output <= last; ++output) {
    printf("OP%d: Routing IP%d to OP%d and IP%d to all other outputs\n", output + 1, inputA + 1, output + 1,
           inputB + 1);
    if (!router.IsOutputCardPresent(static_cast<u16>(output))) {
      puts("- No output card present, skipping");
      continue;
    }
    for (u32 other = first; other <= last; ++other) take(router, inputB, other);
    take(router, inputA, output);
    sleep_ms(SETTLE_MS);
    video_path_check(router, first, last, inputA, inputB, false);
  }
}

}  // namespace zmx
