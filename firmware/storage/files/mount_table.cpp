/*
 * Keeps the media slots in one table, with the FAT volume and driver of a slot at the same index
 * in two parallel arrays. A slot is attached first; inserting a medium then mounts it and sets the
 * flags by which paths are resolved. File calls find mounted slots only, while formatting also
 * accepts a medium that is present but did not mount. Formatting locks the slot, works without the
 * mutex and then releases the slot, which mounts it again. fs_init must come first, because the
 * other calls take the mutex.
 */
#include "storage/files/mount_table.h"

#include <array>

#include "base/c_string.h"
#include "kernel/print.h"
#include "storage/ata/media.h"
#include "storage/fat/fat_driver.h"
#include "storage/fat/format.h"
#include "storage/files/files.h"
#include "storage/files/mount_point.h"
#include "storage/flash/bootfs.h"

namespace zmx {

kthread_mutex file_system_mutex;

namespace {

std::array<FileSysMountPoint, FILESYS_MAXMOUNTPOINT> table;
std::array<FatVolume, FILESYS_MAXMOUNTPOINT> fat_volumes;
std::array<std::optional<FatDriver>, FILESYS_MAXMOUNTPOINT> fat_drivers;
int nmountpoint = 0;

const char* type_name(FileSysType type) { return type == FATFS ? "FAT" : "BOOTFS"; }

FileSysMountPoint* attached(int index) {
  ZMX_ASSERT(index >= 0 && index < nmountpoint);
  return &table[index];
}

// The caller holds the mutex. On failure the flags and the generation stay as they were, so the
// slot remains present but unmounted and can still be formatted. On success the new generation
// makes handles from an earlier mount stale.
bool mount(int index) {
  FileSysMountPoint& point = table[index];
  if (point.type == FATFS) {
    if (fat_mount(point.medium, fat_volumes[index]) != 0) return false;
    point.driver = &fat_drivers[index].emplace(fat_volumes[index]);
  } else {
    point.driver = &bootfs_driver();
  }
  ++point.generation;
  point.flags |= MPF_MOUNTED;
  return true;
}

// Start-up waits for this.
void announce(const FileSysMountPoint& point) {
  if (point.type == FATFS) media_signal_mounted();
}

// Only a slot whose flags, under the mask, are as wanted is found.
std::optional<ResolvedPath> resolve(const char* path, u32 mask, u32 wanted) {
  // "/[cflash]/a.txt" gives the name "cflash" and the rest "/a.txt". A second leading slash, or a
  // missing bracket, finds nothing.
  if (*path == '/') ++path;
  const char* const end = strchr(path, ']');
  if (*path != '[' || end == nullptr) return std::nullopt;
  const std::string_view name(path + 1, end);

  // All mount names are tried before any slot name, so a volume's mount name wins over an equal
  // slot name at a lower index.
  for (const auto field : {&FileSysMountPoint::mount_name, &FileSysMountPoint::slot_name}) {
    for (int index = 0; index < nmountpoint; ++index) {
      if ((table[index].flags & mask) == wanted && table[index].*field == name)
        return ResolvedPath{.index = index, .rest = end + 1};
    }
  }
  return std::nullopt;
}

// Takes the FAT medium that the path names out of use. It need not be mounted.
std::optional<int> lock_for_format(const char* path) {
  const MutexLock hold(file_system_mutex);
  const std::optional<ResolvedPath> resolved = resolve(path, MPF_PRESENT | MPF_LOCKED, MPF_PRESENT);
  if (!resolved) return std::nullopt;
  printf("resolved to index %u\n", static_cast<u32>(resolved->index));
  FileSysMountPoint& point = table[resolved->index];
  if (point.type != FATFS) return std::nullopt;
  // Plain assignment also clears MPF_MOUNTED. From here file calls no longer resolve to this
  // volume, and a second format of it is refused because MPF_LOCKED is set.
  point.flags = MPF_PRESENT | MPF_LOCKED;
  return resolved->index;
}

}  // namespace

std::span<FileSysMountPoint> mount_points() { return std::span(table).first(nmountpoint); }

std::optional<ResolvedPath> resolve_path(const char* path) { return resolve(path, MPF_MOUNTED, MPF_MOUNTED); }

int next_mount(char* buffer, size_t length, int start) {
  // With only slots 0 and 2 mounted, starting at 0 returns 1, starting at 1 returns 3, and
  // starting at 3 returns 0, which ends the listing.
  for (int index = start; index >= 0 && index < nmountpoint; ++index) {
    if (!table[index].IsMounted()) continue;
    snprintf(buffer, length, "[%s]", table[index].mount_name.c_str());
    return index + 1;
  }
  return 0;
}

int FileSysHandler::attach_media(const char* slot_name) {
  const MutexLock hold(file_system_mutex);
  ZMX_ASSERT(nmountpoint < FILESYS_MAXMOUNTPOINT);
  FileSysMountPoint& point = table[nmountpoint];
  point.slot_name.Assign(slot_name);
  printf("attached media slot \"%s\"\n", point.slot_name.c_str());
  return nmountpoint++;
}

void FileSysHandler::insert_media(int index, const char* mount_name, media* medium, FileSysType type) {
  const MutexLock hold(file_system_mutex);
  FileSysMountPoint* const p = attached(index);
  ZMX_ASSERT((p->flags & MPF_MOUNTED) == 0);
  p->mount_name.Assign(mount_name);
  p->medium = medium;
  p->type = type;
  p->flags |= MPF_PRESENT;
  // A medium may arrive while the slot is being formatted. It is only recorded here, and
  // release_media mounts it once the lock ends.
  if ((p->flags & MPF_LOCKED) != 0) return;

  printf("about to mount %s from \"%s\"\n", type == FATFS ? "FATFS" : "BOOTFS", mount_name);
  if (!mount(index)) return;
  printf("mounted media %s in slot %s with %s\n", mount_name, p->slot_name.c_str(), type_name(type));
  announce(*p);
}

void FileSysHandler::release_media(int index) {
  const MutexLock hold(file_system_mutex);
  FileSysMountPoint* const p = attached(index);
  ZMX_ASSERT((p->flags & MPF_MOUNTED) == 0);
  ZMX_ASSERT(p->flags & MPF_LOCKED);
  p->flags &= ~MPF_LOCKED;
  if ((p->flags & MPF_PRESENT) != 0 && mount(index)) announce(*p);
}

void fs_init() { kthread_mutex_init(&file_system_mutex); }

void fs_mount_boot() {
  bootfs_check_record();
  FileSysHandler::insert_media(FileSysHandler::attach_media("bf0"), "boot", nullptr, BOOTFS);
}

int fs_list_mounts(char* buffer, size_t length, int start) {
  const MutexLock hold(file_system_mutex);
  return next_mount(buffer, length, start);
}

// The mutex is not held meanwhile, so that the other volumes stay in service.
int fs_format(const char* path) {
  printf("format \"%s\"\n", path);
  const std::optional<int> index = lock_for_format(path);
  if (!index) return FS_NO_MOUNT;
  puts("formatting FAT file system");
  const bool formatted = fat_format(table[*index].medium) == 0;
  // Done even when formatting failed, since otherwise the slot would stay locked for good. It
  // takes the mutex itself, so the lock below comes only after it.
  FileSysHandler::release_media(*index);

  const MutexLock hold(file_system_mutex);
  // Mounting reports no result through release_media, so the flag is looked up. A volume that
  // mounts after a failed format still gives FS_FAILED.
  return formatted && table[*index].IsMounted() ? FS_OK : FS_FAILED;
}

}  // namespace zmx
