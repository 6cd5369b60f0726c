// Read-only files named "prefix:rest": "bffs:" is an entry of the image file in the boot flash, "ftp:" a file
// on a server. A name without a known prefix is an entry of the image file. One thread at a time for a file.
#pragma once

#include <span>

#include "base/in_place.h"

namespace zmx {

using UfileState = InPlace<1280>;

struct UfileDriver {
  int (*open)(UfileState& state, const char* name);
  void (*close)(UfileState& state);
  int (*read)(UfileState& state, u32 offset, std::span<u8> buffer);
};

// Supplied by the network layer.
extern const UfileDriver FTP_FILE_DRIVER;

struct ufile {
  const UfileDriver* driver = nullptr;  // Null while it is closed.
  UfileState state;
};

// 0, or -1 when it cannot be opened.
int ufile_open(ufile* file, const char* name);

// The bytes read, fewer at the end of the file; -1 on an error.
int ufile_read(ufile* file, u32 offset, void* buffer, u32 length);

void ufile_close(ufile* file);

}  // namespace zmx
