// A record of the settings store as a job sees it.
#pragma once

#include <algorithm>
#include <string>

#include "storage/settings/settings.h"

namespace zmx::test {

// Empty when there is none.
inline std::string Setting(SettingId id) {
  std::string record(64, '\0');
  record.resize(static_cast<size_t>(std::max(0, settings_read(record.data(), record.size(), id))));
  return record;
}

}  // namespace zmx::test
