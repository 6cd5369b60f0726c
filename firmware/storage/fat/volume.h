// A mounted FAT volume and its sectors. The FAT code takes no lock: all of it but `fat_format` runs under the
// file-system mutex.
#pragma once

#include <array>

#include "storage/fat/layout.h"

namespace zmx {

struct media;

// One window of the first FAT copy.
struct FatCache {
  static constexpr u32 SIZE = 32768;

  u32 first_sector = 0;
  u32 sector_count = 0;  // 0 while it is empty.
  std::array<bool, SIZE / FAT_MIN_SECTOR_SIZE> dirty{};
  std::array<u8, SIZE> bytes{};
};

// A directory is known by its first cluster, and the root of every FAT type by this number.
inline constexpr u32 FAT_ROOT_DIRECTORY = 0;

// Where a file's 8.3 entry lies.
struct FatPlace {
  u32 directory = FAT_ROOT_DIRECTORY;
  u32 slot = 0;

  bool operator==(const FatPlace&) const = default;
};

struct FatVolume {
  static constexpr size_t MAX_WRITERS = 16;

  media* medium = nullptr;
  u32 partition_start = 0;  // In sectors of the medium.
  FatLayout layout;
  bool free_count_is_unknown = false;  // FSInfo, if there is one, no longer states a number of free clusters.
  std::array<std::optional<FatPlace>, MAX_WRITERS> writers{};  // The files that are open for writing.
  FatCache cache;
  std::array<u8, FAT_MAX_SECTOR_SIZE> sector{};  // Scratch.
};

// 0, or -1 with a message.
int fat_mount(media* medium, FatVolume& volume);

// True when every sector was moved.
[[nodiscard]] bool sector_read(FatVolume& volume, u32 sector, u8* buffer, u32 count);
[[nodiscard]] bool sector_write(FatVolume& volume, u32 sector, const u8* data, u32 count);
[[nodiscard]] bool sector_clear(FatVolume& volume, u32 sector, u32 count);

// The same for sectors of the medium.
[[nodiscard]] bool clear_medium_sectors(media* medium, u32 sector, u32 count);

}  // namespace zmx
