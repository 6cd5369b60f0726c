/*
 * Plans a FAT16 or FAT32 volume from the partition's size alone and writes it out empty.
 * fat_plan_format picks a size class and the start of the FAT, then size_fat settles the FAT's
 * length and what lies behind it. fat_format hands that layout to functions that build single
 * sectors in memory, and writes the results in a fixed order, the boot sector last. Sector numbers
 * in the layout count from the partition, so the writes add its start.
 */
#include "storage/fat/format.h"

#include <algorithm>
#include <array>

#include "base/bytes.h"
#include "kernel/print.h"
#include "storage/ata/media.h"
#include "storage/fat/volume.h"

namespace zmx {
namespace {

constexpr u32 SECTOR_SIZE = FAT_MIN_SECTOR_SIZE;
using Sector = std::array<u8, SECTOR_SIZE>;

struct SizeClass {
  u32 limit;  // Sectors of the partition.
  FatType type;
  u32 sectors_per_cluster;
};

// One sector more is enough: 8401, less the boot sector, 32 root sectors and 17 of FAT, leaves
// 4175 clusters of 2 sectors, above the 4085 at which FAT16 begins.
constexpr u32 MAX_UNUSABLE_SIZE = 8400;  // Too few clusters for FAT16.
// Sorted by limit, and the first class that is large enough wins. The type must agree with the one
// that count_clusters() in layout.cpp will derive. At 4194304 sectors FAT16 gets 65515 clusters,
// still below 65525; one sector more is FAT32 with 65527. Changing a limit or a cluster size means
// checking both sides of the step again.
constexpr SizeClass SIZE_CLASSES[] = {
    {24576, FatType::FAT16, 2},       {49152, FatType::FAT16, 4},   {98304, FatType::FAT16, 8},
    {196608, FatType::FAT16, 16},     {393216, FatType::FAT16, 32}, {4194304, FatType::FAT16, 64},
    {0xFFFFFFFF, FatType::FAT32, 64},
};

constexpr u32 FAT32_RESERVED_SECTORS = 32;
constexpr u32 FAT32_FSINFO_SECTOR = 1;
constexpr u16 FAT32_BACKUP_SECTOR = 6;  // Named, though no copy is kept there.
constexpr u8 MEDIA_FIXED = 0xF8;
constexpr u8 FIRST_HARD_DISK = 0x80;
constexpr u8 EXTENDED_BOOT_SIGNATURE = 0x29;
constexpr u32 VOLUME_SERIAL_NUMBER = 0xABCD1234;
constexpr u8 BOOT_JUMP[] = {0xEB, 0x00, 0x90};

// Adding unit - 1 first could overflow for a large value.
constexpr u32 divide_up(u32 value, u32 unit) { return value / unit + (value % unit != 0 ? 1 : 0); }

u32 fat16_root_entries(u32 partition_size) {
  constexpr u32 STEP = 512;
  // Rounds a 256th of the size to the nearest multiple of 512, but not below 512: 196607 sectors
  // give 512 entries, 196608 give 1024. A step of 512 entries fills exactly 32 sectors.
  return std::max(STEP, (partition_size + 65536) / 256 / STEP * STEP);
}

// The published sizing formula forgets the FAT's two reserved entries, so its result may have to grow.
void size_fat(FatLayout& layout) {
  const u32 root_sectors = layout.RootSectors();
  const u32 shared = layout.total_sectors - layout.first_fat_sector - root_sectors;
  // The sectors that one FAT sector accounts for: 256 clusters and itself, so 513 with clusters of
  // 2.
  u32 covered = SECTOR_SIZE / 2 * layout.sectors_per_cluster + 1;
  // FAT32 entries are twice as wide, so a FAT sector serves half as many clusters.
  if (layout.type == FatType::FAT32) covered /= 2;

  const u32 entries_per_sector = SECTOR_SIZE * 2 / fat_entry_nibbles(layout.type);
  // A partition of 10293 sectors shares out 10260. The formula gives 10260 / 513 = 20 FAT sectors
  // with 5120 entries, but 5120 clusters need 5122. At 21 there are 5119 clusters and 5376
  // entries, and the loop ends. A step adds entries and never clusters, so it must end.
  for (layout.fat_size = divide_up(shared, covered);; ++layout.fat_size) {
    layout.cluster_count = (shared - layout.fat_size) / layout.sectors_per_cluster;
    if (layout.fat_size * entries_per_sector >= layout.cluster_count + FAT_FIRST_CLUSTER) break;
  }
  // Holds for a single copy of the FAT, as fat_count does not enter the sum.
  layout.first_root_sector = layout.first_fat_sector + layout.fat_size;
  layout.first_data_sector = layout.first_root_sector + root_sectors;
}

void put_cylinder_head_sector(LittleEndianWriter& out, const media& medium, u32 sector) {
  constexpr u32 MAX_CYLINDER = 1023;
  const u32 track = sector / medium.sectors_per_track;
  // The field has ten bits. Beyond them the cylinder stays at 1023, and the 32-bit start and
  // length in the entry tell the true place.
  const u32 cylinder = std::min(track / medium.heads, MAX_CYLINDER);
  out.U8(static_cast<u8>(track % medium.heads));
  // Sectors count from 1, and the top two bits hold the cylinder's bits 8 and 9. Cylinder 700 puts
  // 2 there and 188 in the next byte.
  out.U8(static_cast<u8>((sector % medium.sectors_per_track + 1) | cylinder >> 8 << 6));
  out.U8(static_cast<u8>(cylinder));
}

Sector master_boot_record(const media& medium, u32 start) {
  Sector sector{};
  LittleEndianWriter out(sector);
  // The other three partition entries stay zero, a type that find_fat_partition() passes over.
  out.Fill(PARTITION_TABLE_OFFSET).U8(0);  // Not active.
  put_cylinder_head_sector(out, medium, start);
  out.U8(PARTITION_FAT16_SMALL);  // For FAT32 too: the mount knows no FAT32 partition type.
  put_cylinder_head_sector(out, medium, medium.num_sec - 1);
  out.U32(start).U32(medium.num_sec - start);
  store_le16(&sector[BOOT_SIGNATURE_OFFSET], BOOT_SIGNATURE);
  return sector;
}

Sector boot_sector(const media& medium, const FatLayout& layout) {
  const bool fat32 = layout.type == FatType::FAT32;
  // A total that does not fit 16 bits goes into the 32-bit field, with 0 in the small one.
  // read_parameter_block() takes that 0 as the sign to look at the large field, and does the same
  // for the FAT size.
  const bool small = layout.total_sectors <= 0xFFFF;
  Sector sector{};
  LittleEndianWriter out(sector);
  out.Bytes(BOOT_JUMP).Bytes(bytes_of("VORLIX96"));
  out.U16(SECTOR_SIZE).U8(static_cast<u8>(layout.sectors_per_cluster));
  out.U16(static_cast<u16>(layout.first_fat_sector)).U8(static_cast<u8>(layout.fat_count));
  out.U16(static_cast<u16>(layout.root_entry_count));
  out.U16(static_cast<u16>(small ? layout.total_sectors : 0)).U8(MEDIA_FIXED);
  out.U16(static_cast<u16>(fat32 ? 0 : layout.fat_size));
  out.U16(medium.sectors_per_track).U16(medium.heads);
  out.U32(0);  // Hidden sectors.
  out.U32(small ? 0 : layout.total_sectors);
  // These 28 bytes exist on FAT32 only and move the drive number from byte 36 to byte 64.
  if (fat32) {
    out.U32(layout.fat_size).Fill(4);  // Flags and version.
    out.U32(layout.root_cluster).U16(FAT32_FSINFO_SECTOR).U16(FAT32_BACKUP_SECTOR).Fill(12);
  }
  out.U8(FIRST_HARD_DISK).U8(0).U8(EXTENDED_BOOT_SIGNATURE).U32(VOLUME_SERIAL_NUMBER);
  out.Bytes(bytes_of("NO NAME    ")).Bytes(bytes_of(fat32 ? "FAT32   " : "FAT16   "));
  store_le16(&sector[BOOT_SIGNATURE_OFFSET], BOOT_SIGNATURE);
  return sector;
}

Sector fsinfo_sector() {
  Sector sector{};
  store_le32(sector.data(), FSINFO_LEAD_SIGNATURE);
  LittleEndianWriter(std::span(sector).subspan(FSINFO_STRUCTURE_OFFSET))
      .U32(FSINFO_STRUCTURE_SIGNATURE)
      .U32(FSINFO_UNKNOWN)   // Free clusters.
      .U32(FSINFO_UNKNOWN);  // The next free one.
  store_le32(&sector[FSINFO_TRAIL_OFFSET], FSINFO_TRAIL_SIGNATURE);
  return sector;
}

// The two reserved entries and, for FAT32, the root directory's chain of one cluster.
Sector first_fat_sector(FatType type) {
  Sector sector{};
  LittleEndianWriter out(sector);
  if (type == FatType::FAT32)
    out.U32(0x0FFFFFF8).U32(0x0FFFFFF8).U32(0x0FFFFFF8);
  else
    out.U16(0xFFF8).U16(0xFFFF);
  return sector;
}

bool write_one(media* medium, u32 number, const Sector& sector) {
  return media_write(medium, number, sector.data(), 1) >= 0;
}

// The FAT and the root directory lie one after the other in both types.
bool write_empty_tables(media* medium, u32 start, const FatLayout& layout) {
  const bool fat32 = layout.type == FatType::FAT32;
  // The FAT32 root directory is cluster 2, the first of the data area, so the cleared run goes on
  // for one cluster more. Zeros mean free clusters in the FAT and unused slots in a directory.
  const u32 end = layout.first_data_sector + (fat32 ? layout.sectors_per_cluster : 0);
  const u32 second = layout.first_fat_sector + 1;
  if (fat32 && !write_one(medium, start + layout.fsinfo_sector, fsinfo_sector())) return false;
  return write_one(medium, start + layout.first_fat_sector, first_fat_sector(layout.type)) &&
         clear_medium_sectors(medium, start + second, end - second);
}

}  // namespace

std::optional<FatLayout> fat_plan_format(u32 partition_size) {
  if (partition_size <= MAX_UNUSABLE_SIZE) return std::nullopt;
  const SizeClass* size_class = SIZE_CLASSES;
  while (size_class->limit < partition_size) ++size_class;

  FatLayout layout{.type = size_class->type,
                   .BytsPerSec = SECTOR_SIZE,
                   .sectors_per_cluster = size_class->sectors_per_cluster,
                   .total_sectors = partition_size,
                   .first_fat_sector = 1,
                   .fat_count = 1};
  if (layout.type == FatType::FAT32) {
    layout.first_fat_sector = FAT32_RESERVED_SECTORS;
    layout.root_cluster = FAT_FIRST_CLUSTER;
    layout.fsinfo_sector = FAT32_FSINFO_SECTOR;
  } else {
    layout.root_entry_count = fat16_root_entries(partition_size);
  }
  size_fat(layout);
  return layout;
}

int fat_format(media* medium) {
  const u32 start = medium->sectors_per_track;
  // Checked before the first write. Zero heads or sectors per track would be divided by later, and
  // a medium shorter than a track would make the partition size wrap.
  if (medium->sec_size != SECTOR_SIZE || medium->heads == 0 || start == 0 || medium->num_sec < start)
    return -1;
  const std::optional<FatLayout> layout = fat_plan_format(medium->num_sec - start);
  if (!layout) return -1;
  if (layout->type == FatType::FAT32) puts("Disk too large to be FAT16, formatting as FAT32");

  // From the first write to the last nothing mounts, so a power cut cannot leave a half-made volume in use.
  const bool written = clear_medium_sectors(medium, 0, 1) && clear_medium_sectors(medium, start, 1) &&
                       write_one(medium, 0, master_boot_record(*medium, start)) &&
                       write_empty_tables(medium, start, *layout) &&
                       write_one(medium, start, boot_sector(*medium, *layout));
  return written ? 0 : -1;
}

}  // namespace zmx
