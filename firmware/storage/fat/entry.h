// One 32-byte slot of a directory, as it lies on the medium. No I/O.
#pragma once

#include <array>

#include "storage/fat/layout.h"
#include "storage/files/dir_entry.h"

namespace zmx {

// Eight bytes of base and three of extension, each padded with spaces.
using ShortName = std::array<u8, 11>;

enum FatAttribute : u8 {
  FAT_ATTR_NONE = 0,
  FAT_ATTR_READ_ONLY = 0x01,
  FAT_ATTR_HIDDEN = 0x02,
  FAT_ATTR_SYSTEM = 0x04,
  FAT_ATTR_LABEL = 0x08,
  FAT_ATTR_DIRECTORY = 0x10,
  FAT_ATTR_ARCHIVE = 0x20,
  FAT_ATTR_LONG_NAME = 0x0F,
};

inline constexpr int FAT_FIRST_YEAR = 1980;
inline constexpr int FAT_LAST_YEAR = 2107;

struct FatEntry {
  static constexpr u8 END_MARK = 0x00;
  static constexpr u8 DELETED_MARK = 0xE5;
  static constexpr size_t ATTRIBUTES_OFFSET = 11;

  // An 8.3 entry of size 0 that is dated now.
  static FatEntry Make(const ShortName& name, FatAttribute attributes, u32 first_cluster);

  bool IsEnd() const { return bytes[0] == END_MARK; }
  bool IsDeleted() const { return bytes[0] == DELETED_MARK; }
  bool IsLongNamePart() const { return (bytes[ATTRIBUTES_OFFSET] & 0x3F) == FAT_ATTR_LONG_NAME; }

  // The rest is for 8.3 entries.
  bool IsFile() const { return Role() == FAT_ATTR_NONE; }
  bool IsDirectory() const { return Role() == FAT_ATTR_DIRECTORY; }
  bool IsLabel() const { return (Role() & FAT_ATTR_LABEL) != 0; }

  ShortName Name() const;
  u32 FirstCluster() const;
  u32 Size() const;
  void SetContents(u32 first_cluster, u32 size);
  void SetWritten(const FileStamp& stamp);  // The stamp must be valid, and its year one of FAT's.

  // Fills in all but the name.
  void Describe(FileSysDirEntry& entry) const;

  bool operator==(const FatEntry&) const = default;

  std::array<u8, FAT_DIR_ENTRY_SIZE> bytes{};

 private:
  int Role() const { return bytes[ATTRIBUTES_OFFSET] & (FAT_ATTR_LABEL | FAT_ATTR_DIRECTORY); }
};

}  // namespace zmx
