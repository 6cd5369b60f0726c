#include "storage/fat/directory.h"

#include <algorithm>

#include "kernel/print.h"
#include "storage/fat/short_name.h"

namespace zmx {
namespace {

constexpr size_t MAX_DIRECTORY_PART = 255;
constexpr u16 MAX_LISTED_CHARACTER = 0xFF;
constexpr u32 ROOT_REGION_CLUSTER = 0xFFFFFFFF;  // Both cluster words all ones.

// Older cards name the root in ".." by its cluster, or by all ones where it has none.
bool names_the_root(const FatVolume& volume, u32 cluster) {
  return cluster == FAT_ROOT_DIRECTORY || cluster == ROOT_REGION_CLUSTER ||
         cluster == volume.layout.root_cluster;
}

bool enter_subdirectory(FatVolume& volume, FatFile& handle, std::string_view name) {
  FoundEntry found;
  if (fat_find_entry(volume, handle, name, found) != FatStatus::OK || !found.entry.IsDirectory())
    return false;
  const u32 cluster = found.entry.FirstCluster();
  const bool is_root = names_the_root(volume, cluster);
  if (is_root ? found.entry.Name() != DOT_DOT_NAME : !volume.layout.IsCluster(cluster)) return false;
  directory_begin(volume, handle, is_root ? FAT_ROOT_DIRECTORY : cluster);
  return true;
}

}  // namespace

void directory_begin(const FatVolume& volume, FatFile& handle, u32 directory) {
  const FatLayout& layout = volume.layout;
  const u32 cluster = directory == FAT_ROOT_DIRECTORY ? layout.root_cluster : directory;
  if (cluster == NO_CLUSTER)
    handle.Begin(FatFile::Kind::ROOT_REGION, cluster, layout.root_entry_count * FAT_DIR_ENTRY_SIZE);
  else
    handle.Begin(FatFile::Kind::DIRECTORY, cluster, FAT_MAX_DIRECTORY_SLOTS * FAT_DIR_ENTRY_SIZE);
}

u32 directory_id(const FatVolume& volume, const FatFile& handle) {
  const u32 cluster = handle.chain.first_cluster;
  return cluster == volume.layout.root_cluster ? FAT_ROOT_DIRECTORY : cluster;
}

FatStatus slot_read(FatVolume& volume, FatFile& directory, u32 slot, FatEntry& entry, Extend extend) {
  if (slot >= directory.size / FAT_DIR_ENTRY_SIZE) return FatStatus::END;
  u32 offset = 0;
  const FatStatus status = data_load(volume, directory, slot * FAT_DIR_ENTRY_SIZE, extend, offset);
  if (status == FatStatus::OK)
    std::copy_n(&directory.buffer[offset], entry.bytes.size(), entry.bytes.begin());
  return status;
}

bool slot_write(FatVolume& volume, FatFile& directory, u32 slot, const FatEntry& entry) {
  u32 offset = 0;
  if (data_load(volume, directory, slot * FAT_DIR_ENTRY_SIZE, Extend::NO, offset) != FatStatus::OK)
    return false;
  data_change(directory, offset, entry.bytes);
  return true;
}

FatStatus slot_commit(FatVolume& volume, FatFile& directory, u32 slot, const FatEntry& entry) {
  return slot_write(volume, directory, slot, entry) ? data_flush(volume, directory) : FatStatus::IO_ERROR;
}

bool DirectoryScan::Next() {
  long_name_.Clear();
  for (;;) {
    const FatStatus status = slot_read(volume_, directory_, next_slot_++, entry_);
    failed_ = status != FatStatus::OK && status != FatStatus::END;
    if (status != FatStatus::OK || entry_.IsEnd()) return false;
    if (entry_.IsDeleted()) continue;
    if (entry_.IsLongNamePart()) {
      if (!long_name_.Add(entry_)) Report("invalid, checksum of long entry doesn't match");
    } else if (entry_.IsLabel()) {
      long_name_.Clear();
    } else {
      break;
    }
  }
  if (HasLongName() && long_name_.checksum() != short_name_checksum(entry_.Name())) {
    Report("invalid, checksum of short entry doesn't match");
    long_name_.Clear();
  }
  return true;
}

// The 8.3 name behind a long one counts only where the listing has to show it.
bool DirectoryScan::HasName(std::string_view name) const {
  if (!HasLongName()) return short_name_matches(entry_.Name(), name);
  return long_name_.Matches(name) || (short_name_reads_as(entry_.Name(), name) && !LongNameCanBeListed());
}

BoundedString<FileSysDirEntry::MAX_NAME> DirectoryScan::ListedName() const {
  BoundedString<FileSysDirEntry::MAX_NAME> name;
  if (HasLongName() && LongNameCanBeListed()) {
    for (const u16 character : long_name_.Characters()) name.Append(static_cast<char>(character));
  } else {
    name.Assign(short_name_text(entry_.Name()).view());
  }
  return name;
}

bool DirectoryScan::LongNameCanBeListed() const {
  const std::span<const u16> characters = long_name_.Characters();
  for (const u16 character : characters) {
    if (character <= MAX_LISTED_CHARACTER) continue;
    if (faults_ == Faults::PRINTED) printf("invalid, contains non-ASCII character U+%04x\n", character);
    return false;
  }
  if (characters.size() <= FileSysDirEntry::MAX_NAME) return true;
  Report("invalid, too long");
  return false;
}

void DirectoryScan::Report(const char* fault) const {
  if (faults_ == Faults::PRINTED) puts(fault);
}

FatStatus fat_find_entry(FatVolume& volume, FatFile& directory, std::string_view name, FoundEntry& found) {
  if (name.empty()) return FatStatus::END;
  DirectoryScan scan(volume, directory);
  while (scan.Next()) {
    if (!scan.HasName(name)) continue;
    found = {.slot = scan.slot(), .entry = scan.entry()};
    return FatStatus::OK;
  }
  return scan.failed() ? FatStatus::IO_ERROR : FatStatus::END;
}

std::optional<std::string_view> fat_walk_path(FatVolume& volume, FatFile& handle, std::string_view path) {
  directory_begin(volume, handle, FAT_ROOT_DIRECTORY);
  if (path.empty()) return path;
  if (path[0] != '/' || path.rfind('/') > MAX_DIRECTORY_PART + 1) return std::nullopt;
  path.remove_prefix(1);
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    if (!enter_subdirectory(volume, handle, path.substr(0, slash))) return std::nullopt;
    path.remove_prefix(slash + 1);
  }
  return path;
}

}  // namespace zmx
