// The entries of the FAT, through one cached window. Changes reach the medium when the window moves or is
// flushed; those that could not be written stay in the cache for the next try. Under the file-system mutex.
#pragma once

#include "storage/fat/volume.h"

namespace zmx {

inline constexpr u32 FAT_FREE = 0;

// The value that is written; any above it also ends a chain.
constexpr u32 fat_end_of_chain(FatType type) {
  return type == FatType::FAT12 ? 0xFF8 : type == FatType::FAT16 ? 0xFFF8 : 0x0FFFFFF8;
}

// These fail only when the medium does. The cluster must be one of the volume's.
std::optional<u32> fat_get_entry(FatVolume& volume, u32 cluster);
[[nodiscard]] bool fat_set_entry(FatVolume& volume, u32 cluster, u32 value);

// Writes the changed sectors to every copy of the FAT.
[[nodiscard]] bool fat_cache_flush(FatVolume& volume);

// Whether a power cut leaves either both entries changed or neither.
bool fat_entries_are_written_together(const FatLayout& layout, u32 cluster, u32 other);

}  // namespace zmx
