// Makes the contents of a compact flash with the host's own tools, mkfs.fat and mcopy.
#pragma once

#include <map>
#include <string>

#include "sim/engine/store.h"

namespace sim {

// Files for the compact flash: contents by name. A name may have folders before it.
using Files = std::map<std::string, std::string>;

inline constexpr size_t COMPACT_FLASH_SIZE = 32 << 20;

// A FAT16 volume without a partition table. The same files give the same bytes.
// Throws std::runtime_error when a tool is missing or the files do not fit.
Store make_card_image(const Files& files);

}  // namespace sim
