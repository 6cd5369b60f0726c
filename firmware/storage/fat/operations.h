// What can be done to the files and directories of a FAT volume, by path. Under the file-system mutex.
#pragma once

#include "storage/fat/file_data.h"
#include "storage/files/driver.h"

namespace zmx {

// Every call gives 0 or FAT_FAILED; a few tell more.
inline constexpr int FAT_FAILED = -1;
inline constexpr int FAT_CLOSE_WRITE_FAILED = -2;
inline constexpr int FAT_NO_SUCH_NAME = -2;  // From `fat_stat` and `fat_set_times`.
inline constexpr int FAT_NOT_A_FILE = -3;    // These two from `fat_set_times`.
inline constexpr int FAT_ENTRY_NOT_WRITTEN = -4;

int fat_open(FatVolume& volume, FatFile& file, const char* path);

// An existing file is overwritten in place and keeps its time stamps. One that is open for writing is
// refused.
int fat_create(FatVolume& volume, FatFile& file, const char* path);

// The medium gets the data, then the FAT, then the directory entry; only then are surplus clusters freed.
int fat_close(FatVolume& volume, FatFile& file);

// The text after the path's last "/" is ignored.
int fat_opendir(FatVolume& volume, FatFile& directory, const char* path);

// How far the position advances; 0 at the end, or `FileSysDriver::UNREADABLE`.
u32 fat_readdir(FatVolume& volume, FatFile& directory, u32 position, FileSysDirEntry& entry);

int fat_mkdir(FatVolume& volume, const char* path);

// Refuses the other kind, a file that is open for writing, and a directory that is not empty.
int fat_remove(FatVolume& volume, const char* path, EntryKind kind);

// The entry gets the name that was asked for, not the stored one.
int fat_stat(FatVolume& volume, const char* path, FileSysDirEntry& entry);

int fat_set_times(FatVolume& volume, const char* path, const FileStamp& written);

}  // namespace zmx
