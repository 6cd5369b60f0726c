#include "syscon/protocol/device_map.h"

#include <algorithm>

namespace zmx {

void CDeviceMapTable::Reset() {
  count_ = 0;
  base_path_.Clear();
}

const DeviceMapEntry* CDeviceMapTable::AddDevice(int address, TDeviceType type, int code,
                                                 const char* file_name, const char* options) {
  if (address < 0 || (*file_name == '\0' && *options == '\0') || count_ == entries_.size()) return nullptr;
  DeviceMapEntry& entry = entries_[count_++];
  entry.address_ = address;
  entry.type_ = type;
  entry.code_ = code;
  entry.file_name_.Assign(file_name);
  entry.options_.Assign(options);

  const MutexLock hold(file_mutex_);
  entry.file_size_ = *file_name != '\0' ? Open(file_name) : 0;
  if (entry.file_size_ != 0) fs_close(file_.get());
  return &entry;
}

u32 CDeviceMapTable::Open(const char* file_name) {
  DeviceText path = base_path_;
  if (!path.Append(file_name) || fs_open(file_.get(), path.c_str()) != FS_OK) return 0;
  fs_seek(file_.get(), 0, FS_SEEK_END);
  const u32 size = fs_tell(file_.get());
  if (size == 0) fs_close(file_.get());
  return size;
}

int CDeviceMapTable::ReadDeviceFile(const DeviceMapEntry* entry, std::span<u8> buffer, u32 offset) {
  if (entry == nullptr || entry->file_size_ == 0 || offset > entry->file_size_) return -1;
  return ReadFile(entry->GetFileName(),
                  buffer.first(std::min<size_t>(buffer.size(), entry->file_size_ - offset)), offset);
}

int CDeviceMapTable::ReadFile(const char* file_name, std::span<u8> buffer, u32 offset) {
  const MutexLock hold(file_mutex_);
  const u32 size = Open(file_name);
  if (size == 0) return -1;
  const ScopeGuard close([this] { fs_close(file_.get()); });
  if (offset > size || fs_seek(file_.get(), static_cast<s32>(offset), FS_SEEK_SET) != FS_OK) return -1;
  return fs_read(file_.get(), buffer.data(), 1,
                 static_cast<u32>(std::min<size_t>(buffer.size(), size - offset)));
}

}  // namespace zmx
