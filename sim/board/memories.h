// What a controller keeps through a reset and a power cut.
#pragma once

#include <string>
#include <string_view>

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
  std::vector<std::string> environment;  // The boot loader's, as "name=value".

  // Empty when it is not set.
  std::string_view Variable(std::string_view name) const;
  void SetVariable(std::string_view name, std::string_view value);
  void UnsetVariable(std::string_view name);
};

}  // namespace sim
