// The file interface. A path begins with a mount name in brackets, as in "[cflash]/FrameConfig.kvml"; one
// leading "/" is allowed. For any thread: every call holds the one file-system mutex until it returns.
#pragma once

#include "storage/files/dir_entry.h"
#include "storage/files/driver.h"

namespace zmx {

// A file system may give further negative codes.
inline constexpr int FS_OK = 0;
inline constexpr int FS_FAILED = -1;
inline constexpr int FS_NO_MOUNT = -2;
inline constexpr int FS_DOT_NAME = -3;  // The operation cannot be done to "." or "..".

enum SeekOrigin : int { FS_SEEK_SET = 0, FS_SEEK_CUR = 1, FS_SEEK_END = 2 };

// One open file or directory, owned by the caller. It goes stale when its volume is formatted, and then every
// call on it fails. It is over 32 KB: keep it off small stacks, in a `NeverDestroyed` static.
struct FileSysFile : Pinned {
  enum class Use : u8 { CLOSED, READING, WRITING, DIRECTORY, MOUNT_LIST };

  FileSysFile() {}  // Not defaulted, which would have the cluster buffer cleared.
  ~FileSysFile();   // Closes a file that is still open.

  Use use = Use::CLOSED;
  bool listing_failed = false;
  int mount = 0;
  u32 generation = 0;
  u32 position = 0;
  FileState state;
};

// Opening through a handle that is still open closes that file first.
int fs_open(FileSysFile* file, const char* path);    // For reading.
int fs_create(FileSysFile* file, const char* path);  // For writing, from empty.

// Both return whole items, and never less than 0. The position moves by the bytes.
int fs_read(FileSysFile* file, void* buffer, u32 size, u32 count);
int fs_write(FileSysFile* file, const void* data, u32 size, u32 count);

// The position is not bounded by the file's size.
int fs_seek(FileSysFile* file, s32 offset, int whence);
u32 fs_tell(FileSysFile* file);

// What was written is on the medium only if this returns FS_OK.
int fs_close(FileSysFile* file);

// "" and "/" list the volumes. Otherwise the text after the last "/" is ignored: end the path with one.
int fs_opendir(FileSysFile* directory, const char* path);
int fs_readdir(FileSysFile* directory, FileSysDirEntry* entry);  // FS_FAILED at the end.
inline bool fs_listing_failed(const FileSysFile* directory) {    // Whether that end came too early.
  return directory->listing_failed;
}
void fs_closedir(FileSysFile* directory);

int fs_remove(const char* path);  // Refuses a directory.
int fs_mkdir(const char* path);
int fs_rmdir(const char* path);  // Refuses a file, and a directory that is not empty.
int fs_stat(const char* path, FileSysDirEntry* entry);
int fs_set_times(const char* path, const FileStamp& written);

// Writes "[name]" of the first mounted volume from `start` on, and returns where to go on; 0 when none is.
int fs_list_mounts(char* buffer, size_t length, int start);

// Erases a FAT medium, mounted or not, and mounts it. FS_OK when the new volume is mounted.
int fs_format(const char* path);

}  // namespace zmx
