// Reading directories: their slots, the names in them, and paths from the root. Under the file-system mutex.
#pragma once

#include "storage/fat/file_data.h"
#include "storage/fat/long_name.h"

namespace zmx {

inline constexpr u32 FAT_MAX_DIRECTORY_SLOTS = 65536;

// Makes the handle describe a directory: FAT_ROOT_DIRECTORY, or the one that begins at that cluster.
void directory_begin(const FatVolume& volume, FatFile& handle, u32 directory);

// The number that `directory_begin` takes for the handle's directory.
u32 directory_id(const FatVolume& volume, const FatFile& handle);

// END past the chain or the region, unless the chain can be extended. Writing changes only the buffer.
[[nodiscard]] FatStatus slot_read(FatVolume& volume, FatFile& directory, u32 slot, FatEntry& entry,
                                  Extend extend = Extend::NO);
[[nodiscard]] bool slot_write(FatVolume& volume, FatFile& directory, u32 slot, const FatEntry& entry);

// Writes one slot through to the medium.
[[nodiscard]] FatStatus slot_commit(FatVolume& volume, FatFile& directory, u32 slot, const FatEntry& entry);

// Walks the files and subdirectories of a directory, with their long names.
class DirectoryScan {
 public:
  enum class Faults { IGNORED, PRINTED };  // Those of long names, which then give way to the 8.3 name.

  DirectoryScan(FatVolume& volume, FatFile& directory, u32 first_slot = 0, Faults faults = Faults::IGNORED)
      : volume_(volume), directory_(directory), next_slot_(first_slot), faults_(faults) {}

  // False at the end, and when the directory cannot be read.
  bool Next();
  bool failed() const { return failed_; }

  const FatEntry& entry() const { return entry_; }
  u32 slot() const { return next_slot_ - 1; }
  bool HasName(std::string_view name) const;
  BoundedString<FileSysDirEntry::MAX_NAME> ListedName() const;

 private:
  bool HasLongName() const { return !long_name_.Characters().empty(); }
  bool LongNameCanBeListed() const;
  void Report(const char* fault) const;

  FatVolume& volume_;
  FatFile& directory_;
  u32 next_slot_;
  const Faults faults_;
  bool failed_ = false;
  FatEntry entry_;
  LongName long_name_;
};

struct FoundEntry {
  u32 slot = 0;
  FatEntry entry;
};

// END when there is no such name.
[[nodiscard]] FatStatus fat_find_entry(FatVolume& volume, FatFile& directory, std::string_view name,
                                       FoundEntry& found);

// Points the handle at the directory before the path's last "/", and returns the text after it.
std::optional<std::string_view> fat_walk_path(FatVolume& volume, FatFile& handle, std::string_view path);

}  // namespace zmx
