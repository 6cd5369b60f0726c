/*
 * Turns raw boot records into a checked FatLayout. find_fat_partition tells where the boot sector
 * is; parse_boot_sector reads its fields, checks the sizes, places the areas and counts the
 * clusters. That order matters, because the later steps divide by and subtract values that the
 * earlier ones have checked. The type comes out of the cluster count, so the tests that depend on
 * it run last, and a failed check gives no layout at all.
 */
#include "storage/fat/layout.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"

namespace zmx {
namespace {

constexpr int PARTITION_COUNT = 4;
constexpr size_t BPB_OFFSET = 11;

// The number of clusters alone decides the type.
constexpr u32 MIN_FAT16_CLUSTERS = 4085;
// 65524 clusters are still FAT16, 65525 are FAT32.
constexpr u32 MIN_FAT32_CLUSTERS = 65525;
// Numbers start at 2, so the highest cluster is 0x0FFFFFF6, just below the mark for a bad cluster.
constexpr u32 MAX_FAT32_CLUSTERS = 0x0FFFFFF5;

FatLayout read_parameter_block(BootRecord boot_sector) {
  LittleEndianReader in(boot_sector.subspan(BPB_OFFSET));
  FatLayout layout;
  layout.BytsPerSec = in.U16();
  layout.sectors_per_cluster = in.U8();
  layout.first_fat_sector = in.U16();
  layout.fat_count = in.U8();
  layout.root_entry_count = in.U16();
  const u32 small_total = in.U16();
  in.Skip(1);  // Media byte.
  const u32 small_fat_size = in.U16();
  in.Skip(8);  // Geometry and hidden sectors.
  const u32 large_total = in.U32();
  const u32 large_fat_size = in.U32();
  in.Skip(4);  // Flags and version.
  layout.root_cluster = in.U32();
  layout.fsinfo_sector = in.U16();
  layout.total_sectors = small_total != 0 ? small_total : large_total;
  layout.fat_size = small_fat_size != 0 ? small_fat_size : large_fat_size;
  return layout;
}

bool has_usable_sizes(const FatLayout& layout) {
  // has_single_bit() is false for 0 too, so the divisions that follow have no zero divisor.
  return std::has_single_bit(layout.BytsPerSec) && layout.BytsPerSec >= FAT_MIN_SECTOR_SIZE &&
         layout.BytsPerSec <= FAT_MAX_SECTOR_SIZE && std::has_single_bit(layout.sectors_per_cluster) &&
         layout.ClusterSize() <= FAT_MAX_CLUSTER_SIZE && layout.first_fat_sector != 0 &&
         layout.fat_count != 0 && layout.fat_size != 0;
}

// False when no room is left for data.
bool place_areas(FatLayout& layout) {
  const u32 root_sectors = layout.RootSectors();
  // In 64 bits, since up to 255 copies of a 32-bit size would overflow.
  const u64 root_start = layout.first_fat_sector + u64{layout.fat_count} * layout.fat_size;
  // Room for one whole cluster is required, which also keeps the subtraction in count_clusters()
  // from wrapping.
  if (root_start + root_sectors + layout.sectors_per_cluster > layout.total_sectors) return false;
  layout.first_root_sector = static_cast<u32>(root_start);
  layout.first_data_sector = layout.first_root_sector + root_sectors;
  return true;
}

void count_clusters(FatLayout& layout) {
  const u32 clusters = (layout.total_sectors - layout.first_data_sector) / layout.sectors_per_cluster;
  layout.type = clusters < MIN_FAT16_CLUSTERS   ? FatType::FAT12
                : clusters < MIN_FAT32_CLUSTERS ? FatType::FAT16
                                                : FatType::FAT32;

  // Cards exist whose FAT is an entry or two short of their data area.
  const u64 entries = u64{layout.fat_size} * layout.BytsPerSec * 2 / fat_entry_nibbles(layout.type);
  // A FAT12 volume with one 512-byte FAT sector has 1024 / 3 = 341 entries, two of them reserved,
  // so at most 339 clusters. The type was taken from the uncut number, so a short FAT does not
  // change it.
  layout.cluster_count =
      static_cast<u32>(std::min<u64>({clusters, entries - FAT_FIRST_CLUSTER, MAX_FAT32_CLUSTERS}));
}

bool root_suits_type(const FatLayout& layout) {
  if (layout.type != FatType::FAT32) return layout.root_entry_count != 0;
  // Needs the final cluster_count, which IsCluster() compares with.
  return layout.root_entry_count == 0 && layout.IsCluster(layout.root_cluster);
}

}  // namespace

bool has_boot_signature(BootRecord sector) {
  return load_le16(&sector[BOOT_SIGNATURE_OFFSET]) == BOOT_SIGNATURE;
}

bool is_fsinfo(BootRecord sector) {
  return load_le32(sector.data()) == FSINFO_LEAD_SIGNATURE &&
         load_le32(&sector[FSINFO_STRUCTURE_OFFSET]) == FSINFO_STRUCTURE_SIGNATURE &&
         load_le32(&sector[FSINFO_TRAIL_OFFSET]) == FSINFO_TRAIL_SIGNATURE;
}

std::optional<u32> find_fat_partition(BootRecord master_boot_record) {
  LittleEndianReader in(master_boot_record.subspan(PARTITION_TABLE_OFFSET));
  for (int i = 0; i < PARTITION_COUNT; ++i) {
    // The reads and skips must add up to the 16 bytes of an entry: 4 + 1 + 3 + 4 + 4.
    in.Skip(4);  // Boot flag, and the start as cylinder, head and sector.
    const u8 type = in.U8();
    in.Skip(3);  // The end, likewise.
    const u32 start = in.U32();
    in.Skip(4);  // Length.
    if (type == PARTITION_FAT12 || type == PARTITION_FAT16_SMALL || type == PARTITION_FAT16) return start;
  }
  return std::nullopt;
}

u32 stated_sector_size(BootRecord boot_sector) { return load_le16(&boot_sector[BPB_OFFSET]); }

std::optional<FatLayout> parse_boot_sector(BootRecord boot_sector, u64 room) {
  FatLayout layout = read_parameter_block(boot_sector);
  if (!has_usable_sizes(layout) || u64{layout.total_sectors} * layout.BytsPerSec > room) return std::nullopt;
  if (!place_areas(layout)) return std::nullopt;
  count_clusters(layout);
  if (!root_suits_type(layout)) return std::nullopt;

  // On the smaller types these two fields hold part of the label.
  if (layout.type != FatType::FAT32) layout.root_cluster = layout.fsinfo_sector = 0;
  // FSInfo has to lie in the reserved sectors before the FAT. Any other number is treated as
  // having none.
  if (layout.fsinfo_sector >= layout.first_fat_sector) layout.fsinfo_sector = 0;
  return layout;
}

}  // namespace zmx
