#include "storage/fat/table.h"

#include <algorithm>

#include "base/assert.h"
#include "base/bytes.h"

namespace zmx {
namespace {

constexpr u32 FAT32_ENTRY_MASK = 0x0FFFFFFF;

u32 entry_offset(FatType type, u32 cluster) { return cluster * fat_entry_nibbles(type) / 2; }
u32 entry_last_byte(FatType type, u32 cluster) {
  return entry_offset(type, cluster) + (type == FatType::FAT32 ? 3 : 1);
}

// Two FAT12 entries share three bytes: the odd one has the upper twelve bits of its word.
u32 fat12_shift(u32 cluster) { return cluster % 2 * 4; }

// The cluster's entry in the cache, or null. A window holds whole entries, and the whole of a FAT12 table.
u8* fat_cache_window(FatVolume& volume, u32 cluster) {
  const FatLayout& layout = volume.layout;
  FatCache& cache = volume.cache;
  ZMX_ASSERT(layout.IsCluster(cluster));
  const u32 offset = entry_offset(layout.type, cluster);
  const u32 window_sectors = FatCache::SIZE / layout.BytsPerSec;
  const u32 start = offset / FatCache::SIZE * window_sectors;

  if (cache.sector_count == 0 || cache.first_sector != layout.first_fat_sector + start) {
    if (!fat_cache_flush(volume)) return nullptr;
    const u32 count = std::min(window_sectors, layout.fat_size - start);
    cache.sector_count = 0;
    cache.first_sector = layout.first_fat_sector + start;
    if (!sector_read(volume, cache.first_sector, cache.bytes.data(), count)) return nullptr;
    cache.sector_count = count;
  }
  return &cache.bytes[offset % FatCache::SIZE];
}

bool write_dirty_runs(FatVolume& volume, u32 copy) {
  const FatCache& cache = volume.cache;
  const u32 base = cache.first_sector + copy * volume.layout.fat_size;
  for (u32 start = 0; start < cache.sector_count; ++start) {
    if (!cache.dirty[start]) continue;
    u32 end = start;
    while (end < cache.sector_count && cache.dirty[end]) ++end;
    if (!sector_write(volume, base + start, &cache.bytes[start * volume.layout.BytsPerSec], end - start))
      return false;
    start = end;
  }
  return true;
}

// We keep no count of free clusters, so one that another system left must go before it becomes wrong.
bool withdraw_free_count(FatVolume& volume) {
  if (volume.free_count_is_unknown) return true;
  const u32 sector = volume.layout.fsinfo_sector;
  if (!sector_read(volume, sector, volume.sector.data(), 1)) return false;
  u8* const free_count = &volume.sector[FSINFO_FREE_COUNT_OFFSET];
  if (is_fsinfo(std::span(volume.sector).first<BootRecord::extent>()) &&
      load_le32(free_count) != FSINFO_UNKNOWN) {
    store_le32(free_count, FSINFO_UNKNOWN);
    if (!sector_write(volume, sector, volume.sector.data(), 1)) return false;
  }
  volume.free_count_is_unknown = true;
  return true;
}

}  // namespace

std::optional<u32> fat_get_entry(FatVolume& volume, u32 cluster) {
  const u8* const entry = fat_cache_window(volume, cluster);
  if (entry == nullptr) return std::nullopt;
  if (volume.layout.type == FatType::FAT32) return load_le32(entry) & FAT32_ENTRY_MASK;
  if (volume.layout.type == FatType::FAT16) return load_le16(entry);
  return load_le16(entry) >> fat12_shift(cluster) & 0xFFF;
}

bool fat_set_entry(FatVolume& volume, u32 cluster, u32 value) {
  u8* const entry = withdraw_free_count(volume) ? fat_cache_window(volume, cluster) : nullptr;
  if (entry == nullptr) return false;

  const FatType type = volume.layout.type;
  if (type == FatType::FAT32) {
    store_le32(entry, value);
  } else if (type == FatType::FAT16) {
    store_le16(entry, static_cast<u16>(value));
  } else {
    const u32 shift = fat12_shift(cluster);
    store_le16(entry, static_cast<u16>((load_le16(entry) & ~(0xFFFu << shift)) | value << shift));
  }

  // A FAT12 entry may lie in two sectors.
  for (const u32 byte : {entry_offset(type, cluster), entry_last_byte(type, cluster)})
    volume.cache.dirty[byte % FatCache::SIZE / volume.layout.BytsPerSec] = true;
  return true;
}

bool fat_cache_flush(FatVolume& volume) {
  for (u32 copy = 0; copy < volume.layout.fat_count; ++copy) {
    if (!write_dirty_runs(volume, copy)) return false;
  }
  volume.cache.dirty.fill(false);
  return true;
}

bool fat_entries_are_written_together(const FatLayout& layout, u32 cluster, u32 other) {
  return entry_offset(layout.type, std::min(cluster, other)) / FAT_MIN_SECTOR_SIZE ==
         entry_last_byte(layout.type, std::max(cluster, other)) / FAT_MIN_SECTOR_SIZE;
}

}  // namespace zmx
