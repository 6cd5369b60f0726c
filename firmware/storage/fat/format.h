// Gives a medium one partition with an empty FAT16 or FAT32 volume. It touches no shared state, so it runs
// outside the file-system mutex.
#pragma once

#include "storage/fat/layout.h"

namespace zmx {

struct media;

// The volume for a partition of so many 512-byte sectors. Empty when that is too small.
std::optional<FatLayout> fat_plan_format(u32 partition_size);

// 0, or -1 when a write failed or the medium does not suit, in which case nothing was written.
int fat_format(media* medium);

}  // namespace zmx
