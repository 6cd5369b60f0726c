#include "storage/fat/chain.h"

#include <bit>

#include "kernel/print.h"
#include "storage/fat/table.h"

namespace zmx {
namespace {

// Where the search for a free cluster starts. One for all volumes, so it may lie outside the current one.
u32 next_free_hint = FAT_FIRST_CLUSTER;

// The cluster is marked as the end of a chain.
u32 alloc_cluster(FatVolume& volume) {
  const FatLayout& layout = volume.layout;
  u32 cluster = next_free_hint;
  for (u32 tried = 0; tried < layout.cluster_count; ++tried, ++cluster) {
    if (!layout.IsCluster(cluster)) cluster = FAT_FIRST_CLUSTER;
    const std::optional<u32> entry = fat_get_entry(volume, cluster);
    if (!entry) return NO_CLUSTER;
    if (*entry != FAT_FREE) continue;
    if (!fat_set_entry(volume, cluster, fat_end_of_chain(layout.type))) return NO_CLUSTER;
    next_free_hint = cluster + 1;
    return cluster;
  }
  printf("%s failed, no free space\n", __func__);
  return NO_CLUSTER;
}

// The new cluster must be taken on the medium no later than something there points at it.
bool link_cluster(FatVolume& volume, u32 last, u32 added) {
  if (!fat_entries_are_written_together(volume.layout, last, added) && !fat_cache_flush(volume)) return false;
  return fat_set_entry(volume, last, added);
}

// Adds a cluster after `last`, or begins a chain when there is none.
u32 append_cluster(FatVolume& volume, u32 last, Extend extend) {
  const u32 added = alloc_cluster(volume);
  if (added == NO_CLUSTER) {
    printf("%s:%d: alloc_cluster failed\n", "file_cluster", __LINE__);
    return NO_CLUSTER;
  }
  const FatLayout& layout = volume.layout;
  const bool ready =
      extend != Extend::CLEARED || sector_clear(volume, layout.SectorOf(added), layout.sectors_per_cluster);
  if (ready && (last == NO_CLUSTER || link_cluster(volume, last, added))) return added;
  static_cast<void>(fat_set_entry(volume, added, FAT_FREE));  // At worst the cluster is lost.
  return NO_CLUSTER;
}

FatStatus rewind(FatVolume& volume, FatChain& chain, Extend extend) {
  if (chain.first_cluster == NO_CLUSTER) {
    if (extend == Extend::NO) return FatStatus::END;
    chain.first_cluster = append_cluster(volume, NO_CLUSTER, extend);
  }
  if (!volume.layout.IsCluster(chain.first_cluster)) return FatStatus::NO_CLUSTER;
  chain.cursor_index = 0;
  chain.cursor_cluster = chain.first_cluster;
  return FatStatus::OK;
}

FatStatus advance(FatVolume& volume, FatChain& chain, Extend extend) {
  std::optional<u32> next = fat_get_entry(volume, chain.cursor_cluster);
  if (next && *next >= fat_end_of_chain(volume.layout.type)) {
    if (extend == Extend::NO) return FatStatus::END;
    next = append_cluster(volume, chain.cursor_cluster, extend);
  }

  // A chain longer than the volume is a loop.
  if (!next || !volume.layout.IsCluster(*next) || chain.cursor_index + 1 >= volume.layout.cluster_count)
    return FatStatus::NO_CLUSTER;
  ++chain.cursor_index;
  chain.cursor_cluster = *next;
  return FatStatus::OK;
}

}  // namespace

FatStatus file_cluster(FatVolume& volume, FatChain& chain, u32 index, Extend extend) {
  FatStatus status = FatStatus::OK;
  if (chain.cursor_cluster == NO_CLUSTER || chain.cursor_index > index)
    status = rewind(volume, chain, extend);
  while (status == FatStatus::OK && chain.cursor_index < index) status = advance(volume, chain, extend);
  return status;
}

// Brent's method: the walk comes back to a mark that is moved up at every power of two.
bool chain_loops(FatVolume& volume, u32 first_cluster) {
  u32 mark = NO_CLUSTER;
  u32 cluster = first_cluster;
  for (u32 steps = 1; volume.layout.IsCluster(cluster); ++steps) {
    if (cluster == mark) return true;
    if (std::has_single_bit(steps)) mark = cluster;
    cluster = fat_get_entry(volume, cluster).value_or(NO_CLUSTER);
  }
  return false;
}

bool chain_release(FatVolume& volume, u32 first_cluster) {
  for (u32 cluster = first_cluster; volume.layout.IsCluster(cluster);) {
    const std::optional<u32> next = fat_get_entry(volume, cluster);
    if (!next || !fat_set_entry(volume, cluster, FAT_FREE)) return false;
    cluster = *next;
  }
  return fat_cache_flush(volume);
}

bool chain_end_at(FatVolume& volume, u32 last_cluster) {
  const u32 end = fat_end_of_chain(volume.layout.type);
  const std::optional<u32> rest = fat_get_entry(volume, last_cluster);
  if (!rest) return false;
  if (*rest >= end) return true;
  return fat_set_entry(volume, last_cluster, end) && fat_cache_flush(volume) && chain_release(volume, *rest);
}

}  // namespace zmx
