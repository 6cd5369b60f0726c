// The settings of the crosspoint cards' own fans: three settings records, and their way to the cards.
#include "base/bytes.h"
#include "kernel/print.h"
#include "router/cards/zmx_router.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

template <typename T>
struct Preset {
  SettingId id;
  const char* name;
  T default_value;
  const char* default_text;

  void Save(T value) const {
    u8 record[sizeof(T)];
    store<T, std::endian::big>(record, value);
    if (settings_write(record, sizeof record, id) < 0) printf("Error in saving %s\n", name);
  }

  T Load() const {
    u8 record[sizeof(T)];
    if (settings_read(record, sizeof record, id) == sizeof record) return load<T, std::endian::big>(record);
    printf("Error reading %s use default(%s)\n", name, default_text);
    Save(default_value);
    return default_value;
  }
};

constexpr Preset<u8> MODE{PRESET_XPT_FAN_MODE, "PRESET_XPT_FAN_MODE", 1, "Auto"};
constexpr Preset<u32> SPEED{PRESET_XPT_FAN_SPEED, "PRESET_XPT_FAN_SPEED", 50, "50%"};
constexpr Preset<u32> TARGET{PRESET_XPT_TARGET_TEMP, "PRESET_XPT_TARGET_TEMP", 70, "70"};

}  // namespace

XptFanPresets CZMXRouter::ReadXptFanPresets() { return {MODE.Load(), SPEED.Load(), TARGET.Load()}; }

void CZMXRouter::SaveXptFanPresets() const {
  MODE.Save(xpt_fan_presets_.mode);
  SPEED.Save(xpt_fan_presets_.speed);
  TARGET.Save(xpt_fan_presets_.target_temperature);
}

void CZMXRouter::SetXptFanMode(const XptFanPresets& presets) {
  xpt_fan_presets_ = presets;
  xpt_fan_presets_changed_ = true;
  SaveXptFanPresets();
}

void CZMXRouter::WriteXptFanSettings() {
  if (!xpt_fan_presets_changed_) return;
  xpt_fan_presets_changed_ = false;  // First, so that a change made meanwhile is written at the next pass.
  for (const auto& frame : xpt_cards_) {
    for (const CFLinkZMXXpt& card : frame) card.WriteFanSettings(xpt_fan_presets_);
  }
}

}  // namespace zmx
