#include "manage/menus/memory_check.h"

#include "kernel/print.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

constexpr u32 LOCATIONS_PER_STEP = 256;
constexpr u32 REST_PER_STEP_US = 50;  // Lets the less urgent threads run.

enum class Pass { WRITE_AND_READ, READ };

bool run_pass(const TestedMemory& memory, Pass pass) {
  printf(pass == Pass::READ ? "reading..." : "writing...");
  for (u32 offset = 0; offset < memory.locations; ++offset) {
    if (offset % LOCATIONS_PER_STEP == 0) {
      printf("%d\n", (memory.locations - 1 - offset) / LOCATIONS_PER_STEP);
      sleep_us(REST_PER_STEP_US);
    }
    // The pattern's period is odd, so the second pass finds two locations that share one cell.
    const u32 pattern = offset % memory.largest_value + 1;
    if (pass == Pass::WRITE_AND_READ) memory.write(offset, pattern);
    if (const u32 found = memory.read(offset); found != pattern) {
      memory.report_fault(offset, pattern, found);
      return false;
    }
  }
  return true;
}

}  // namespace

void run_memory_test(const TestedMemory& memory) {
  puts(run_pass(memory, Pass::WRITE_AND_READ) && run_pass(memory, Pass::READ) ? "passed" : "failed");
}

}  // namespace zmx
