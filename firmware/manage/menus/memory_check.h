// The write and read test of a battery-backed memory. It destroys the contents, counts down on the console
// and holds the calling thread for as long as that takes.
#pragma once

#include "arch/types.h"

namespace zmx {

struct TestedMemory {
  u32 locations;
  u32 largest_value;
  u32 (*read)(u32 offset);
  void (*write)(u32 offset, u32 value);
  void (*report_fault)(u32 offset, u32 written, u32 found);
};

// Stops at the first location that differs. Ends with "passed" or "failed".
void run_memory_test(const TestedMemory& memory);

}  // namespace zmx
