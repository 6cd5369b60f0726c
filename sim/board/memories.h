// What a controller keeps through a reset and a power cut.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/engine/store.h"

namespace sim {

struct Memories {
  static constexpr size_t FLASH_SIZE = 16 << 20;
  static constexpr size_t SRAM_SIZE = 256 << 10;
  static constexpr size_t RTC_SIZE = 32 << 10;

  Store flash;
  Store compact_flash;  // Empty: no card.
  Store sram;
  Store rtc;
  std::vector<std::string> environment;         // The boot loader's, as "name=value".
  std::filesystem::path environment_file = {};  // Read again at each power-on, when there is one.

  // Empty when it is not set.
  std::string_view Variable(std::string_view name) const;
  void SetVariable(std::string_view name, std::string_view value);
  void UnsetVariable(std::string_view name);
};

// Its "name=value" lines; empty lines are skipped. Throws std::invalid_argument, with one line that names the
// file, when it cannot be read or has another line.
std::vector<std::string> read_environment(const std::filesystem::path& file);

}  // namespace sim
