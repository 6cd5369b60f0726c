// Makes a controller's memories as they leave the factory.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "sim/board/controller.h"

namespace sim {

// Files for the compact flash: contents by name.
using Files = std::map<std::string, std::string>;

// Throws std::runtime_error.
Files read_files(const std::filesystem::path& folder);

// Throws std::runtime_error when a tool is missing or the files do not fit.
Memories factory_memories(Slot slot, const Files& files);

}  // namespace sim
