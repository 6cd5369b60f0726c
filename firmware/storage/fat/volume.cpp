#include "storage/fat/volume.h"

#include <algorithm>

#include "base/assert.h"
#include "kernel/print.h"
#include "storage/ata/media.h"

namespace zmx {
namespace {

constexpr std::array<u8, FAT_MAX_SECTOR_SIZE> ZEROS{};

struct Extent {
  u32 start;
  u32 count;
};

// The mount has checked that the volume fits its medium, so sectors of the one are sectors of the other.
Extent on_medium(const FatVolume& volume, u32 sector, u32 count) {
  ZMX_ASSERT(volume.layout.BytsPerSec >= volume.medium->sec_size);
  ZMX_ASSERT(u64{sector} + count <= volume.layout.total_sectors);
  const u32 scale = volume.layout.BytsPerSec / volume.medium->sec_size;
  return {volume.partition_start + sector * scale, count * scale};
}

// Empty when the sector cannot be read or has no signature.
std::optional<BootRecord> read_boot_record(FatVolume& volume, u32 medium_sector) {
  const media& medium = *volume.medium;
  if (medium_sector >= medium.num_sec || medium.sec_size > volume.sector.size()) return std::nullopt;
  if (media_read(volume.medium, medium_sector, volume.sector.data(), 1) < 0) return std::nullopt;
  const BootRecord record = std::span(volume.sector).first<BootRecord::extent>();
  if (!has_boot_signature(record)) return std::nullopt;
  return record;
}

std::optional<FatLayout> read_layout(FatVolume& volume) {
  const std::optional<BootRecord> boot_sector = read_boot_record(volume, volume.partition_start);
  if (boot_sector && stated_sector_size(*boot_sector) > FAT_MAX_SECTOR_SIZE) {
    printf("BPB_BytsPerSec %u too large\n", stated_sector_size(*boot_sector));
    return std::nullopt;
  }
  const media& medium = *volume.medium;
  std::optional<FatLayout> layout;
  if (boot_sector && stated_sector_size(*boot_sector) >= medium.sec_size)
    layout = parse_boot_sector(*boot_sector, u64{medium.num_sec - volume.partition_start} * medium.sec_size);
  if (!layout) puts("invalid boot parameter block");
  return layout;
}

}  // namespace

int fat_mount(media* medium, FatVolume& volume) {
  volume.medium = medium;
  const std::optional<BootRecord> master_boot_record = read_boot_record(volume, 0);
  if (!master_boot_record) {
    puts("invalid master boot record");
    return -1;
  }
  const std::optional<u32> partition = find_fat_partition(*master_boot_record);
  if (!partition) puts("no valid partition");  // Then the whole medium may be the volume.
  volume.partition_start = partition.value_or(0);

  const std::optional<FatLayout> layout = read_layout(volume);
  if (!layout) return -1;
  volume.layout = *layout;
  volume.free_count_is_unknown = layout->fsinfo_sector == 0;
  volume.writers.fill(std::nullopt);
  volume.cache.sector_count = 0;
  volume.cache.dirty.fill(false);
  return 0;
}

bool sector_read(FatVolume& volume, u32 sector, u8* buffer, u32 count) {
  const Extent extent = on_medium(volume, sector, count);
  return media_read(volume.medium, extent.start, buffer, extent.count) >= 0;
}

bool sector_write(FatVolume& volume, u32 sector, const u8* data, u32 count) {
  const Extent extent = on_medium(volume, sector, count);
  return media_write(volume.medium, extent.start, data, extent.count) >= 0;
}

bool sector_clear(FatVolume& volume, u32 sector, u32 count) {
  const Extent extent = on_medium(volume, sector, count);
  return clear_medium_sectors(volume.medium, extent.start, extent.count);
}

bool clear_medium_sectors(media* medium, u32 sector, u32 count) {
  const u32 stride = FAT_MAX_SECTOR_SIZE / medium->sec_size;
  for (u32 done = 0; done < count; done += stride) {
    if (media_write(medium, sector + done, ZEROS.data(), std::min(stride, count - done)) < 0) return false;
  }
  return true;
}

}  // namespace zmx
