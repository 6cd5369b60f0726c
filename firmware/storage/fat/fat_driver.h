// One FAT volume behind the driver interface of the mount table, which calls it under the file-system mutex.
#pragma once

#include "storage/fat/operations.h"

namespace zmx {

// Passes the calls of the driver interface on to the fat_ functions, adding the one volume it
// serves. Open, Create and OpenDir set up a FatFile in the caller's FileState with Make; the calls
// on an open handle fetch it again with As, so one of those three must have run on the state
// first. Calls that take only a path keep nothing between them.
class FatDriver final : public FileSysDriver {
 public:
  explicit FatDriver(FatVolume& volume) : volume_(volume) {}

  int Open(FileState& state, const char* path) override {
    return fat_open(volume_, state.Make<FatFile>(), path);
  }
  int Create(FileState& state, const char* path) override {
    return fat_create(volume_, state.Make<FatFile>(), path);
  }
  int OpenDir(FileState& state, const char* path) override {
    return fat_opendir(volume_, state.Make<FatFile>(), path);
  }

  u32 Read(FileState& state, u32 position, std::span<u8> buffer) override {
    return fat_read(volume_, state.As<FatFile>(), position, buffer);
  }
  u32 Write(FileState& state, u32 position, std::span<const u8> data) override {
    return fat_write(volume_, state.As<FatFile>(), position, data);
  }
  // Answered from the handle without I/O. For a writer it is the size reached so far.
  u32 Size(FileState& state) override { return state.As<FatFile>().size; }
  int Close(FileState& state) override { return fat_close(volume_, state.As<FatFile>()); }

  u32 ReadDir(FileState& state, u32 position, FileSysDirEntry& entry) override {
    return fat_readdir(volume_, state.As<FatFile>(), position, entry);
  }

  int Remove(const char* path, EntryKind kind) override { return fat_remove(volume_, path, kind); }
  int MakeDir(const char* path) override { return fat_mkdir(volume_, path); }
  int Stat(const char* path, FileSysDirEntry& entry) override { return fat_stat(volume_, path, entry); }
  int SetTimes(const char* path, const FileStamp& written) override {
    return fat_set_times(volume_, path, written);
  }

 private:
  // Not owned: the volume must outlive the driver.
  FatVolume& volume_;
};

}  // namespace zmx
