// BOOTFS, the back end of "[boot]": one file under any name in the boot flash's main area, and one record
// that describes it. Every call is made under the file-system mutex.
#pragma once

#include "base/bounded_string.h"

namespace zmx {

inline constexpr u32 BOOTFS_DATA_SIZE = 0xEC0000;

struct bootfs_record {
  struct Date {
    s32 year = 0;   // In full.
    s32 month = 0;  // From 1.
    s32 day = 0;
  };
  struct Time {
    s32 hour = 0;
    s32 minute = 0;
    s32 second = 0;
  };

  BoundedString<63> name;
  u32 size = 0;
  Date creation_date;
  Time creation_time;
  Date access_date;
  Date write_date;
  Time write_time;
  u32 attributes = 0;  // As in a directory entry of the file interface.
};

// The state of one open file.
struct BootFsFile {
  bool writing = false;
  bool write_failed = false;
  bootfs_record record;
  u32 remaining = 0;  // Bytes still to be read.
};

// Writes the default record when the flash holds none.
void bootfs_check_record();

// Paths may begin with slashes; names are compared ignoring case.
int bootfs_open(BootFsFile* file, const char* path);    // 0, or -1.
int bootfs_create(BootFsFile* file, const char* path);  // 0, or -1 when the flash is too small.
int bootfs_close(BootFsFile* file);                     // 0, or -2 when the flash failed.
u32 bootfs_size();

// Both return the bytes moved. A file is written in order from its start, for that is what erases the flash.
int bootfs_read(BootFsFile* file, u32 position, void* buffer, u32 length);
int bootfs_write(BootFsFile* file, u32 position, const void* data, u32 length);

// The directory has one entry. `bootfs_readdir` returns how far the position advances: 0 at the end.
inline int bootfs_opendir(BootFsFile* /*file*/, const char* /*path*/) { return 0; }
int bootfs_readdir(BootFsFile* file, u32 position, bootfs_record* entry);
inline void bootfs_closedir(BootFsFile* /*file*/) {}

// 0; -1 when the record cannot be read; -2 for another name; -3 when it cannot be written.
// With an empty path, `bootfs_set_times` also gives the file back its default name and size.
int bootfs_stat(const char* path, bootfs_record* entry);
int bootfs_set_times(const char* path, bootfs_record::Date date, bootfs_record::Time time);

// The one file stays, and there are no directories.
inline int bootfs_remove(const char* /*path*/) { return -1; }
inline int bootfs_mkdir(const char* /*path*/) { return -1; }

}  // namespace zmx
