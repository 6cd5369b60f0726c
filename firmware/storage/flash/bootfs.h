// BOOTFS, the file system of "[boot]": one file under any name in the boot flash's main area, replaced in
// place, and one record that describes it. Every call is made under the file-system mutex.
#pragma once

#include "storage/files/driver.h"

namespace zmx {

inline constexpr u32 BOOTFS_DATA_SIZE = 0xEC0000;

// Writes the default record when the flash holds none.
void bootfs_check_record();

// Names are compared ignoring case. A file is written in order from its start, for that is what erases the
// flash. Setting the times of the empty path also gives the file back its default name and size.
FileSysDriver& bootfs_driver();

}  // namespace zmx
