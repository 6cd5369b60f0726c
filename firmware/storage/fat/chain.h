// Chains of clusters: walking, lengthening and releasing them. The FAT on the medium is changed in an order
// by which a power cut can lose clusters, but never leaves a file linked to a free one. Under the
// file-system mutex.
#pragma once

#include "storage/fat/volume.h"

namespace zmx {

inline constexpr u32 NO_CLUSTER = 0;

struct FatChain {
  u32 first_cluster = NO_CLUSTER;

  // Where the last walk ended, so that sequential access reads one entry for each cluster.
  u32 cursor_index = 0;
  u32 cursor_cluster = NO_CLUSTER;
};

enum class Extend {
  NO,
  YES,
  CLEARED,  // For directories, in which old contents would read as entries.
};

enum class FatStatus {
  OK,
  END,         // The chain or the directory has no more.
  NO_CLUSTER,  // The chain is broken, the volume is full, or the FAT cannot be read or written.
  IO_ERROR,
};

// Moves the cursor to the cluster at that index of the chain.
[[nodiscard]] FatStatus file_cluster(FatVolume& volume, FatChain& chain, u32 index, Extend extend);

// Whether following the chain would never end.
bool chain_loops(FatVolume& volume, u32 first_cluster);

// Both leave the FAT written back. Freeing stops where a chain is broken.
[[nodiscard]] bool chain_release(FatVolume& volume, u32 first_cluster);
[[nodiscard]] bool chain_end_at(FatVolume& volume, u32 last_cluster);

}  // namespace zmx
