#include "storage/files/files.h"

#include <algorithm>

#include "storage/files/mount_point.h"

namespace zmx {
namespace {

using Use = FileSysFile::Use;

bool is_file(const FileSysFile& file) { return file.use == Use::READING || file.use == Use::WRITING; }

// Null for a handle that is closed or stale.
FileSysDriver* driver_of(const FileSysFile& file) {
  if (file.use == Use::CLOSED || file.use == Use::MOUNT_LIST) return nullptr;
  const FileSysMountPoint& point = mount_points()[file.mount];
  return point.IsMounted() && point.generation == file.generation ? point.driver : nullptr;
}

FileSysDriver* driver_for(const FileSysFile& file, Use use) {
  return file.use == use ? driver_of(file) : nullptr;
}

int close_handle(FileSysFile& file) {
  FileSysDriver* const driver = is_file(file) ? driver_of(file) : nullptr;
  file.use = Use::CLOSED;
  file.listing_failed = false;
  return driver != nullptr ? driver->Close(file.state) : FS_FAILED;
}

int open_handle(FileSysFile& file, const char* path, Use use,
                int (FileSysDriver::*open)(FileState&, const char*)) {
  const MutexLock hold(file_system_mutex);
  close_handle(file);
  const std::optional<ResolvedPath> resolved = resolve_path(path);
  if (!resolved) return FS_NO_MOUNT;
  const FileSysMountPoint& point = mount_points()[resolved->index];
  file.mount = resolved->index;
  file.generation = point.generation;
  file.position = 0;
  const int result = (point.driver->*open)(file.state, resolved->rest);
  if (result == FS_OK) file.use = use;
  return result;
}

// Calls the operation with the driver that the path names and the rest of the path.
template <typename Operation>
int on_volume(const char* path, Operation operation) {
  const MutexLock hold(file_system_mutex);
  const std::optional<ResolvedPath> resolved = resolve_path(path);
  return resolved ? operation(*mount_points()[resolved->index].driver, resolved->rest) : FS_NO_MOUNT;
}

bool ends_in_dot_name(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name == "." || name == "..";
}

int remove_entry(const char* path, EntryKind kind) {
  if (ends_in_dot_name(path)) return FS_DOT_NAME;
  return on_volume(path,
                   [kind](FileSysDriver& driver, const char* rest) { return driver.Remove(rest, kind); });
}

// No more than the result can count.
u32 transfer_length(u32 size, u32 count) {
  constexpr u64 MAX_TRANSFER = 0x7FFFFFFF;
  return static_cast<u32>(std::min(u64{size} * count, MAX_TRANSFER));
}

int advance(FileSysFile& file, u32 bytes, u32 item_size) {
  file.position += bytes;
  return static_cast<int>(bytes / item_size);
}

int read_mount_list(FileSysFile& list, FileSysDirEntry& entry) {
  char name[FileSysDirEntry::MAX_NAME + 1];
  list.position = next_mount(name, sizeof name, static_cast<int>(list.position));
  if (list.position == 0) return FS_FAILED;
  entry.name.Assign(name);
  entry.size = 0;
  fs_dirent_set_now(&entry, true);
  return FS_OK;
}

}  // namespace

FileSysFile::~FileSysFile() {
  if (is_file(*this)) fs_close(this);
}

int fs_open(FileSysFile* file, const char* path) {
  return open_handle(*file, path, Use::READING, &FileSysDriver::Open);
}

int fs_create(FileSysFile* file, const char* path) {
  if (ends_in_dot_name(path)) return FS_DOT_NAME;
  return open_handle(*file, path, Use::WRITING, &FileSysDriver::Create);
}

int fs_read(FileSysFile* file, void* buffer, u32 size, u32 count) {
  const MutexLock hold(file_system_mutex);
  FileSysDriver* const driver = driver_for(*file, Use::READING);
  if (driver == nullptr || size == 0) return 0;
  const std::span bytes(static_cast<u8*>(buffer), transfer_length(size, count));
  return advance(*file, driver->Read(file->state, file->position, bytes), size);
}

int fs_write(FileSysFile* file, const void* data, u32 size, u32 count) {
  const MutexLock hold(file_system_mutex);
  FileSysDriver* const driver = driver_for(*file, Use::WRITING);
  if (driver == nullptr || size == 0) return 0;
  const std::span bytes(static_cast<const u8*>(data), transfer_length(size, count));
  return advance(*file, driver->Write(file->state, file->position, bytes), size);
}

int fs_seek(FileSysFile* file, s32 offset, int whence) {
  const MutexLock hold(file_system_mutex);
  FileSysDriver* const driver = driver_of(*file);
  if (driver == nullptr) return FS_FAILED;
  const auto distance = static_cast<u32>(offset);
  if (whence == FS_SEEK_SET) file->position = distance;
  if (whence == FS_SEEK_CUR) file->position += distance;
  if (whence == FS_SEEK_END) file->position = driver->Size(file->state) + distance;
  return FS_OK;
}

u32 fs_tell(FileSysFile* file) {
  const MutexLock hold(file_system_mutex);
  return driver_of(*file) != nullptr ? file->position : 0;
}

int fs_close(FileSysFile* file) {
  const MutexLock hold(file_system_mutex);
  return close_handle(*file);
}

int fs_opendir(FileSysFile* directory, const char* path) {
  if (const std::string_view text = path; text.empty() || text == "/") {
    fs_close(directory);
    directory->use = Use::MOUNT_LIST;
    directory->position = 0;
    return FS_OK;
  }
  return open_handle(*directory, path, Use::DIRECTORY, &FileSysDriver::OpenDir) == FS_OK ? FS_OK : FS_FAILED;
}

int fs_readdir(FileSysFile* directory, FileSysDirEntry* entry) {
  const MutexLock hold(file_system_mutex);
  if (directory->use == Use::MOUNT_LIST) return read_mount_list(*directory, *entry);
  FileSysDriver* const driver = driver_for(*directory, Use::DIRECTORY);
  const u32 step = driver != nullptr ? driver->ReadDir(directory->state, directory->position, *entry)
                                     : FileSysDriver::UNREADABLE;
  directory->listing_failed = step == FileSysDriver::UNREADABLE;
  if (step == 0 || directory->listing_failed) return FS_FAILED;
  directory->position += step;
  return FS_OK;
}

void fs_closedir(FileSysFile* directory) { fs_close(directory); }

int fs_remove(const char* path) { return remove_entry(path, EntryKind::FILE); }

int fs_rmdir(const char* path) { return remove_entry(path, EntryKind::DIRECTORY); }

int fs_mkdir(const char* path) {
  if (ends_in_dot_name(path)) return FS_DOT_NAME;
  return on_volume(path, [](FileSysDriver& driver, const char* rest) { return driver.MakeDir(rest); });
}

int fs_stat(const char* path, FileSysDirEntry* entry) {
  return on_volume(path,
                   [entry](FileSysDriver& driver, const char* rest) { return driver.Stat(rest, *entry); });
}

int fs_set_times(const char* path, const FileStamp& written) {
  return on_volume(path,
                   [&](FileSysDriver& driver, const char* rest) { return driver.SetTimes(rest, written); });
}

}  // namespace zmx
