// The inside of the mount table, for the file calls. Whoever uses any of it holds `file_system_mutex`.
#pragma once

#include <optional>

#include "kernel/mutex.h"
#include "storage/files/driver.h"
#include "storage/files/mount_table.h"

namespace zmx {

enum MountPointFlag : u32 {
  MPF_PRESENT = 1,
  MPF_MOUNTED = 2,
  MPF_LOCKED = 4,  // Held out of use while it is formatted.
};

struct FileSysMountPoint {
  static constexpr size_t MAX_NAME = 24;

  bool IsMounted() const { return (flags & MPF_MOUNTED) != 0; }

  u32 flags = 0;
  BoundedString<MAX_NAME> slot_name;
  BoundedString<MAX_NAME> mount_name;
  u32 generation = 0;  // Counts the mounts, so that a handle from before the last one is known as stale.
  media* medium = nullptr;
  FileSysType type{};
  FileSysDriver* driver = nullptr;  // While it is mounted.
};

struct ResolvedPath {
  int index;
  const char* rest;  // What follows the closing bracket.
};

extern kthread_mutex file_system_mutex;

// Those that are attached.
std::span<FileSysMountPoint> mount_points();

// Finds the mounted volume that a path names, by its mount name or else by its slot's.
std::optional<ResolvedPath> resolve_path(const char* path);

// Writes "[name]" of the first mounted volume from `start` on, and returns where to go on; 0 when none is.
int next_mount(char* buffer, size_t length, int start);

}  // namespace zmx
