// Makes a controller's memories as they leave the factory.
#pragma once

#include <filesystem>

#include "sim/board/controller.h"
#include "sim/frame/card_image.h"

namespace sim {

// Throws std::runtime_error.
Files read_files(const std::filesystem::path& folder);

// Throws std::runtime_error when a tool is missing or the files do not fit.
Memories factory_memories(Slot slot, const Files& files);

}  // namespace sim
