// The one file object that the menus share, for it is too large for a stack. An entry closes it before it
// returns. For the menu thread.
#pragma once

#include "storage/files/files.h"

namespace zmx {

FileSysFile* menu_file();

}  // namespace zmx
