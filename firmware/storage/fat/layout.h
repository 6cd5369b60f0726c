// Where the areas of a FAT volume lie, as its partition entry and boot sector say. Nothing here does I/O,
// and nothing on the medium is trusted: a layout that exists is one that the fixed buffers can serve.
#pragma once

#include <optional>
#include <span>

#include "arch/types.h"

namespace zmx {

inline constexpr u32 FAT_MIN_SECTOR_SIZE = 512;
inline constexpr u32 FAT_MAX_SECTOR_SIZE = 4096;
inline constexpr u32 FAT_MAX_CLUSTER_SIZE = 32768;
inline constexpr u32 FAT_FIRST_CLUSTER = 2;
inline constexpr u32 FAT_DIR_ENTRY_SIZE = 32;

// The master boot record, the boot sector and FSInfo each fill the first 512 bytes of their sector.
using BootRecord = std::span<const u8, FAT_MIN_SECTOR_SIZE>;

inline constexpr size_t BOOT_SIGNATURE_OFFSET = 510;
inline constexpr u16 BOOT_SIGNATURE = 0xAA55;
inline constexpr size_t PARTITION_TABLE_OFFSET = 446;

inline constexpr u32 FSINFO_LEAD_SIGNATURE = 0x41615252;
inline constexpr u32 FSINFO_STRUCTURE_SIGNATURE = 0x61417272;
inline constexpr u32 FSINFO_TRAIL_SIGNATURE = 0xAA550000;
inline constexpr size_t FSINFO_STRUCTURE_OFFSET = 484;
inline constexpr size_t FSINFO_FREE_COUNT_OFFSET = 488;
inline constexpr size_t FSINFO_TRAIL_OFFSET = 508;
inline constexpr u32 FSINFO_UNKNOWN = 0xFFFFFFFF;

enum PartitionType : u8 { PARTITION_FAT12 = 0x01, PARTITION_FAT16_SMALL = 0x04, PARTITION_FAT16 = 0x06 };

enum class FatType : u8 { FAT12, FAT16, FAT32 };

constexpr u32 fat_entry_nibbles(FatType type) {
  return type == FatType::FAT12 ? 3 : type == FatType::FAT16 ? 4 : 8;
}

// Sector numbers count the volume's own sectors from its boot sector.
struct FatLayout {
  u32 ClusterSize() const { return sectors_per_cluster * BytsPerSec; }
  u32 RootSectors() const {  // Of the fixed root directory; 0 on FAT32.
    return (root_entry_count * FAT_DIR_ENTRY_SIZE + BytsPerSec - 1) / BytsPerSec;
  }
  bool IsCluster(u32 number) const { return number - FAT_FIRST_CLUSTER < cluster_count; }
  u32 SectorOf(u32 cluster) const {
    return first_data_sector + (cluster - FAT_FIRST_CLUSTER) * sectors_per_cluster;
  }

  FatType type = FatType::FAT12;
  u32 BytsPerSec = 0;
  u32 sectors_per_cluster = 0;
  u32 total_sectors = 0;
  u32 first_fat_sector = 0;
  u32 fat_count = 0;
  u32 fat_size = 0;  // Sectors of one copy.
  u32 first_root_sector = 0;
  u32 root_entry_count = 0;  // FAT12 and FAT16.
  u32 root_cluster = 0;      // FAT32.
  u32 fsinfo_sector = 0;     // FAT32; 0 without one.
  u32 first_data_sector = 0;
  u32 cluster_count = 0;
};

bool has_boot_signature(BootRecord sector);
bool is_fsinfo(BootRecord sector);

// The start of the first partition that has a `PartitionType`. Its length is not asked for: some formatters
// state more than the medium holds, and the boot sector's own total is what counts.
std::optional<u32> find_fat_partition(BootRecord master_boot_record);

// BPB_BytsPerSec, unchecked.
u32 stated_sector_size(BootRecord boot_sector);

// `room` is the number of bytes from the boot sector to the end of the medium.
std::optional<FatLayout> parse_boot_sector(BootRecord boot_sector, u64 room);

}  // namespace zmx
