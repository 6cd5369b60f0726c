// The table of media slots and the volumes mounted in them, as start-up and the media thread see it.
// Every call takes the file-system mutex. Nothing is ever detached.
#pragma once

namespace zmx {

struct media;

inline constexpr int FILESYS_MAXMOUNTPOINT = 5;

enum FileSysType { FATFS = 1, BOOTFS = 2 };

class FileSysHandler {
 public:
  // Takes the next free slot and returns its index.
  static int attach_media(const char* slot_name);

  // Puts a medium (none for BOOTFS) into a slot and mounts it. One that does not mount can be formatted.
  static void insert_media(int index, const char* mount_name, media* medium, FileSysType type);

  // Ends the lock that formatting put on a slot, and mounts its medium again.
  static void release_media(int index);
};

void fs_init();

// Mounts the boot flash's one-file store as "[boot]".
void fs_mount_boot();

}  // namespace zmx
