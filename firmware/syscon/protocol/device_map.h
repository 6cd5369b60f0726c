// The devices that the configuration names, each with its own file. The core's main thread fills the table
// while no protocol runs; the protocols then read entries and files from their threads.
#pragma once

#include <array>
#include <span>

#include "base/in_place.h"
#include "board/platform_services.h"
#include "storage/files/files.h"
#include "syscon/config/sc_config.h"

namespace zmx {

using DeviceText = BoundedString<255>;

class DeviceMapEntry {
 public:
  int GetDeviceAddress() const { return address_; }
  TDeviceType GetDeviceType() const { return type_; }
  int GetDeviceCode() const { return code_; }
  const char* GetFileName() const { return file_name_.c_str(); }
  const char* GetOptions() const { return options_.c_str(); }
  u32 GetFileSize() const { return file_size_; }  // 0 without a file.

 private:
  friend class CDeviceMapTable;

  int address_ = 0;
  TDeviceType type_{};
  int code_ = 0;
  u32 file_size_ = 0;
  DeviceText file_name_;
  DeviceText options_;
};

class CDeviceMapTable : Pinned {
 public:
  void Reset();
  void SetBasePath(const char* path) { base_path_.Assign(path); }
  const char* GetBasePath() const { return base_path_.c_str(); }

  // Null for a negative address, when both texts are empty, and when the table is full.
  const DeviceMapEntry* AddDevice(int address, TDeviceType type, int code, const char* file_name,
                                  const char* options);

  // Both return the bytes read, or -1: no such file, an empty one, or an offset past its end.
  int ReadDeviceFile(const DeviceMapEntry* entry, std::span<u8> buffer, u32 offset);
  int ReadFile(const char* file_name, std::span<u8> buffer, u32 offset);

 private:
  // Under the mutex. Returns its size, and leaves it open unless that is 0.
  u32 Open(const char* file_name);

  DeviceText base_path_;
  std::array<DeviceMapEntry, 256> entries_;
  size_t count_ = 0;

  PlatformMutexType file_mutex_;
  NeverDestroyed<FileSysFile> file_;
};

}  // namespace zmx
