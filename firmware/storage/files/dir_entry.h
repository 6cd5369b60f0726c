// What a listing or `fs_stat` tells about one file or directory.
#pragma once

#include "base/bounded_string.h"

namespace zmx {

struct FileDate {
  int year = 0;   // In full.
  int month = 0;  // From 1.
  int day = 0;

  bool operator==(const FileDate&) const = default;
};

struct FileTime {
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const FileTime&) const = default;
};

struct FileStamp {
  FileDate date;
  FileTime time;

  bool operator==(const FileStamp&) const = default;
};

enum FileAttribute : u32 {
  FILE_READ_ONLY = 0x80000000,
  FILE_HIDDEN = 0x40000000,
  FILE_SYSTEM = 0x20000000,
  FILE_DIRECTORY = 0x10000000,
  FILE_ARCHIVE = 0x08000000,
};

struct FileSysDirEntry {
  static constexpr size_t MAX_NAME = 23;

  bool IsDirectory() const { return (attributes & FILE_DIRECTORY) != 0; }

  BoundedString<MAX_NAME> name;
  u32 size = 0;
  FileStamp created;
  FileDate accessed;
  FileStamp written;
  u32 attributes = 0;  // Of `FileAttribute`.
};

// The time of day, in UTC.
FileStamp file_stamp_now();

// Whether the stamp names a moment that exists.
bool is_valid_stamp(const FileStamp& stamp);

// Dates the entry now and sets or clears its directory bit. The other attributes stay.
void fs_dirent_set_now(FileSysDirEntry* entry, bool directory);

}  // namespace zmx
