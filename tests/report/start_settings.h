// The settings store, for jobs on a board that has only its kernel.
#pragma once

#include <string>

#include "board/address_map.h"
#include "storage/flash/bffs.h"
#include "storage/flash/flash.h"
#include "storage/settings/settings.h"

namespace zmx::test {

inline void StartSettings() {
  flash_init(flash_base, flash_window_size);
  bf_init();
  settings_init();
}

// Empty when there is no such record.
inline std::string Setting(SettingId id) {
  std::string record(64, '\0');
  record.resize(static_cast<size_t>(std::max(0, settings_read(record.data(), record.size(), id))));
  return record;
}

}  // namespace zmx::test
