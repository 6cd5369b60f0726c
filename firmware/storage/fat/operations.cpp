/*
 * Carries out the operations on paths and open handles. look_up walks a path with the shared
 * scratch handle and leaves it on the directory that holds the name, so the next step can work
 * there at once; whoever moves scratch elsewhere must bring it back with directory_begin. Files
 * being written are listed by place in volume.writers from fat_create to fat_close, and their size
 * and first cluster reach the directory entry only on closing. The FAT is flushed before an entry
 * is made to name new clusters.
 */
#include "storage/fat/operations.h"

#include <algorithm>

#include "kernel/print.h"
#include "storage/fat/directory_edit.h"
#include "storage/fat/short_name.h"
#include "storage/fat/table.h"

namespace zmx {
namespace {

// The directory that the current operation works in. A handle is too large for the callers' stacks.
FatFile scratch;

// What a path names. `scratch` is left on its directory.
struct Target : FoundEntry {
  bool Exists() const { return status == FatStatus::OK; }
  bool IsAbsent() const { return status == FatStatus::END; }  // As opposed to out of reach.
  FatPlace Place() const { return {directory, slot}; }

  // Starts as a failure, so a path that cannot be walked counts as out of reach and not as absent.
  // fat_create() and fat_mkdir() add a name only when it is absent.
  FatStatus status = FatStatus::NO_CLUSTER;
  u32 directory = FAT_ROOT_DIRECTORY;
  std::string_view name;
};

Target look_up(FatVolume& volume, const char* path) {
  Target target;
  if (const std::optional<std::string_view> name = fat_walk_path(volume, scratch, path)) {
    target.name = *name;
    target.directory = directory_id(volume, scratch);
    target.status = fat_find_entry(volume, scratch, *name, target);
  }
  return target;
}

// A looped chain would have a file read as, or overwrite, its own beginning without any call failing.
bool is_usable_file(FatVolume& volume, const Target& target) {
  return target.Exists() && target.entry.IsFile() && !chain_loops(volume, target.entry.FirstCluster());
}

// With no place, finds a free one. Null when there is none.
std::optional<FatPlace>* find_writer(FatVolume& volume, std::optional<FatPlace> place) {
  // An empty optional equals a free element, so one search serves both uses.
  const auto found = std::ranges::find(volume.writers, place);
  return found == volume.writers.end() ? nullptr : &*found;
}

int close_result(FatStatus status) {
  if (status == FatStatus::OK) return 0;
  return status == FatStatus::IO_ERROR ? FAT_CLOSE_WRITE_FAILED : FAT_FAILED;
}

FatStatus record_contents(FatVolume& volume, const FatFile& file) {
  directory_begin(volume, scratch, file.place.directory);
  FatEntry stored;
  if (const FatStatus status = slot_read(volume, scratch, file.place.slot, stored); status != FatStatus::OK)
    return status;
  FatEntry entry = stored;
  // An empty file names no cluster, because free_surplus_clusters() gives its whole chain back
  // next.
  entry.SetContents(file.size == 0 ? NO_CLUSTER : file.chain.first_cluster, file.size);
  // Saves a write when neither the size nor the first cluster has changed.
  return entry == stored ? FatStatus::OK : slot_commit(volume, scratch, file.place.slot, entry);
}

// A rewritten file starts on its old chain, so shorter contents leave clusters over at the end.
FatStatus free_surplus_clusters(FatVolume& volume, FatFile& file) {
  if (file.size == 0)
    return chain_release(volume, file.chain.first_cluster) ? FatStatus::OK : FatStatus::IO_ERROR;
  // With clusters of 4096, a size of 4096 gives index 0 and 4097 gives 1. Size 0 was handled
  // above, as it would wrap here.
  const u32 last = (file.size - 1) / volume.layout.ClusterSize();
  if (const FatStatus status = file_cluster(volume, file.chain, last, Extend::NO); status != FatStatus::OK)
    return status;
  return chain_end_at(volume, file.chain.cursor_cluster) ? FatStatus::OK : FatStatus::IO_ERROR;
}

FatStatus commit_file(FatVolume& volume, FatFile& file) {
  // The order guards against a power cut: the chain is on the medium before the entry names it,
  // and clusters are freed only when the entry no longer counts on them.
  if (!fat_cache_flush(volume)) return FatStatus::IO_ERROR;
  const FatStatus status = record_contents(volume, file);
  return status == FatStatus::OK ? free_surplus_clusters(volume, file) : status;
}

bool write_dot_entries(FatVolume& volume, u32 cluster, u32 parent) {
  directory_begin(volume, scratch, cluster);
  return slot_write(volume, scratch, 0, FatEntry::Make(DOT_NAME, FAT_ATTR_DIRECTORY, cluster)) &&
         slot_commit(volume, scratch, 1, FatEntry::Make(DOT_DOT_NAME, FAT_ATTR_DIRECTORY, parent)) ==
             FatStatus::OK;
}

// After a failed write the entry may be on the medium all the same, and must then keep its cluster.
bool is_certainly_absent(FatVolume& volume, const char* path) { return look_up(volume, path).IsAbsent(); }

bool is_dot_entry(const FatEntry& entry) { return entry.Name() == DOT_NAME || entry.Name() == DOT_DOT_NAME; }

bool is_empty_directory(FatVolume& volume, const FatEntry& entry) {
  // The dot entries stand for the directory itself and its parent, so they can never be removed by
  // name.
  if (!entry.IsDirectory() || is_dot_entry(entry)) return false;
  if (!volume.layout.IsCluster(entry.FirstCluster())) return true;  // Damaged, and of no use to anyone.
  directory_begin(volume, scratch, entry.FirstCluster());
  DirectoryScan scan(volume, scratch);
  while (scan.Next()) {
    if (!is_dot_entry(scan.entry())) return false;
  }
  // A scan that broke off has not shown that the directory is empty.
  return !scan.failed();
}

}  // namespace

int fat_open(FatVolume& volume, FatFile& file, const char* path) {
  const Target target = look_up(volume, path);
  if (!is_usable_file(volume, target)) return FAT_FAILED;
  file.Begin(FatFile::Kind::READER, target.entry.FirstCluster(), target.entry.Size());
  file.place = target.Place();
  return 0;
}

int fat_create(FatVolume& volume, FatFile& file, const char* path) {
  // Looked for first, so that a full table refuses the call before an entry is added.
  std::optional<FatPlace>* const writer = find_writer(volume, std::nullopt);
  if (writer == nullptr) return FAT_FAILED;

  const Target target = look_up(volume, path);
  // An existing file is taken over with its slot and clusters, unless another handle is writing
  // it: two writers would overwrite each other on one chain.
  std::optional<FoundEntry> found;
  if (target.IsAbsent())
    found = fat_add_entry(volume, scratch, target.name, FAT_ATTR_NONE, NO_CLUSTER);
  else if (is_usable_file(volume, target) && find_writer(volume, target.Place()) == nullptr)
    found = target;
  if (!found) return FAT_FAILED;

  // The size starts at 0 but the old chain stays, and new bytes go over the old ones. The entry on
  // the medium keeps its old size until the close.
  file.Begin(FatFile::Kind::WRITER, found->entry.FirstCluster(), 0);
  file.place = {target.directory, found->slot};
  *writer = file.place;
  return 0;
}

int fat_close(FatVolume& volume, FatFile& file) {
  if (file.kind != FatFile::Kind::WRITER) return 0;
  // Given up before anything can fail, so a failed close does not block the file or use up a
  // writer.
  find_writer(volume, file.place)->reset();

  // The file ends where its bytes stop being on the medium.
  const FatStatus data = data_flush(volume, file);
  // A failed flush means there are changes, so a block is buffered. With clusters of 4096, block 3
  // and changes from byte 512, the file ends at 3 * 4096 + 512 = 12800.
  if (data != FatStatus::OK) file.size = *file.buffered * volume.layout.ClusterSize() + file.changed_begin;
  const FatStatus rest = commit_file(volume, file);
  // The entry is brought up to date even after lost data, but the first failure is the one
  // reported.
  return close_result(data != FatStatus::OK ? data : rest);
}

int fat_opendir(FatVolume& volume, FatFile& directory, const char* path) {
  // Walks with the caller's handle instead of scratch, which leaves it on the directory, ready for
  // reading.
  return fat_walk_path(volume, directory, path) ? 0 : FAT_FAILED;
}

u32 fat_readdir(FatVolume& volume, FatFile& directory, u32 position, FileSysDirEntry& entry) {
  const u32 first_slot = position / FAT_DIR_ENTRY_SIZE;
  DirectoryScan scan(volume, directory, first_slot, DirectoryScan::Faults::PRINTED);
  if (!scan.Next()) return scan.failed() ? FileSysDriver::UNREADABLE : 0;
  entry.name = scan.ListedName();
  scan.entry().Describe(entry);
  // The distance to the next position, with the slots passed over included. From position 64, slot
  // 2, an entry found in slot 5 gives (5 + 1 - 2) * 32 = 128.
  return (scan.slot() + 1 - first_slot) * FAT_DIR_ENTRY_SIZE;
}

// The directory is whole on the medium before its parent names it.
int fat_mkdir(FatVolume& volume, const char* path) {
  const Target target = look_up(volume, path);
  // The name is checked here so that a bad one costs no cluster.
  if (!target.IsAbsent() || !fat_name_is_valid(target.name)) return FAT_FAILED;

  FatChain chain;
  // The chain is empty, so asking for its first cluster allocates one. Old bytes left in it would
  // read as entries.
  if (file_cluster(volume, chain, 0, Extend::CLEARED) != FatStatus::OK) {
    puts("no cluster for new directory");
    return FAT_FAILED;
  }
  if (write_dot_entries(volume, chain.first_cluster, target.directory) && fat_cache_flush(volume)) {
    // write_dot_entries() has moved scratch into the new directory.
    directory_begin(volume, scratch, target.directory);
    if (fat_add_entry(volume, scratch, target.name, FAT_ATTR_DIRECTORY, chain.first_cluster)) return 0;
  }
  if (is_certainly_absent(volume, path)) static_cast<void>(chain_release(volume, chain.first_cluster));
  return FAT_FAILED;
}

int fat_remove(FatVolume& volume, const char* path, EntryKind kind) {
  const Target target = look_up(volume, path);
  if (!target.Exists()) return FAT_FAILED;
  if (kind == EntryKind::FILE) {
    if (!target.entry.IsFile() || find_writer(volume, target.Place()) != nullptr) return FAT_FAILED;
  } else {
    if (!is_empty_directory(volume, target.entry)) return FAT_FAILED;
    // The check has moved scratch into the directory to be removed, but its entry lies in the
    // parent.
    directory_begin(volume, scratch, target.directory);
  }
  // The name goes first. A power cut in between loses some clusters, while the other order could
  // leave an entry that points at free ones. If only the release fails, the result is a failure
  // although the name is gone.
  const bool removed =
      fat_delete_entry(volume, scratch, target) && chain_release(volume, target.entry.FirstCluster());
  return removed ? 0 : FAT_FAILED;
}

int fat_stat(FatVolume& volume, const char* path, FileSysDirEntry& entry) {
  const Target target = look_up(volume, path);
  if (!target.Exists()) return target.IsAbsent() ? FAT_NO_SUCH_NAME : FAT_FAILED;
  entry.name.Assign(target.name);
  target.entry.Describe(entry);
  return 0;
}

int fat_set_times(FatVolume& volume, const char* path, const FileStamp& written) {
  // Refuses years outside the range for an entry before anything is looked up.
  if (written.date.year < FAT_FIRST_YEAR || written.date.year > FAT_LAST_YEAR || !is_valid_stamp(written))
    return FAT_FAILED;
  Target target = look_up(volume, path);
  if (!target.Exists()) return target.IsAbsent() ? FAT_NO_SUCH_NAME : FAT_FAILED;
  if (!target.entry.IsFile()) return FAT_NOT_A_FILE;
  target.entry.SetWritten(written);
  // scratch is still on the directory from look_up(), which is what makes the slot number valid.
  return slot_commit(volume, scratch, target.slot, target.entry) == FatStatus::OK ? 0 : FAT_ENTRY_NOT_WRITTEN;
}

}  // namespace zmx
