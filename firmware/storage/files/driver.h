// What a file system provides to the file interface. Every call is made under the file-system mutex. A path
// is what follows the mount name: empty, or beginning with "/". Results are 0 or a negative code of the
// file system's own, which reaches the caller unchanged.
#pragma once

#include <span>

#include "base/in_place.h"
#include "storage/files/dir_entry.h"

namespace zmx {

// The driver's part of an open file or directory. The largest is FAT's, which holds one cluster.
using FileState = InPlace<32768 + 64>;

enum class EntryKind { FILE, DIRECTORY };

class FileSysDriver {
 public:
  static constexpr u32 UNREADABLE = 0xFFFFFFFF;

  // These three `Make` their state.
  virtual int Open(FileState& state, const char* path) = 0;
  virtual int Create(FileState& state, const char* path) = 0;
  virtual int OpenDir(FileState& state, const char* path) = 0;

  // Both return the bytes moved: fewer at the end of the file or the volume, and after an error.
  virtual u32 Read(FileState& state, u32 position, std::span<u8> buffer) = 0;
  virtual u32 Write(FileState& state, u32 position, std::span<const u8> data) = 0;
  virtual u32 Size(FileState& state) = 0;
  virtual int Close(FileState& state) = 0;

  // How far the position advances; 0 at the end, or UNREADABLE. A directory holds nothing that needs closing.
  virtual u32 ReadDir(FileState& state, u32 position, FileSysDirEntry& entry) = 0;

  virtual int Remove(const char* path, EntryKind kind) = 0;
  virtual int MakeDir(const char* path) = 0;
  virtual int Stat(const char* path, FileSysDirEntry& entry) = 0;
  virtual int SetTimes(const char* path, const FileStamp& written) = 0;

 protected:
  ~FileSysDriver() = default;
};

}  // namespace zmx
