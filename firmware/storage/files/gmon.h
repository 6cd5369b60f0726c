// Writes the profiling output file on the compact flash. The firmware itself never calls it: it is there for
// a debugger, or for a build that is being measured. One thread at a time.
#pragma once

#include "arch/types.h"

namespace zmx {

// Each says whether it worked.
bool gmon_open();
bool gmon_write(const void* data, u32 size);
bool gmon_close();

}  // namespace zmx
