// The operator's fan settings, and their records in the settings store.
#include "kernel/print.h"
#include "router/cards/zmx_router.h"
#include "router/fans/fan_registers.h"
#include "router/fans/zmx_fan_controller.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

// Leaves the value alone when there is no record.
bool load(SettingId id, u8& value) { return settings_read(&value, 1, id) == 1; }

// The write reports success as 0, whereas the read in load gives the number of bytes, 1.
bool store(SettingId id, u8 value) {
  if (settings_write(&value, 1, id) == 0) return true;
  puts("Error in saving the fan soft/hardware control");
  return false;
}

}  // namespace

void CZMXFanController::LoadFanPresets() {
  // The defaults come first, since a failed load leaves its field untouched.
  settings_ = {};
  u8 stored_mode = static_cast<u8>(Mode::FIXED);
  const bool readable = load(PRESET_FAN_MODE, stored_mode);
  if (!readable) puts("Error: Fan mode not readable, set to fixed speed mode");
  // Must be loaded before SetFanMode, which in fixed mode runs the fans at this level and may
  // store it again.
  if (!load(PRESET_FAN_SPEED, settings_.fixedLevel))
    puts("Error when reading preset fan speed, reverting to hw control");

  const auto mode = static_cast<Mode>(stored_mode);
  const bool understood = mode == Mode::FIXED || mode == Mode::ACTIVE;
  if (!understood) puts("Error: Fan mode not understood, set to fixed speed mode");
  // Saves only when the stored mode was unreadable or unknown, so that the next start finds a
  // valid record.
  SetFanMode(understood ? mode : Mode::FIXED, !readable || !understood);
  // Until the regulator's first step.
  if (IsActiveControl()) {
    for (u32 fan = 0; fan < FAN_COUNT; ++fan) SetFanFullSpeed(fan);
  }

  if (!load(PRESET_FAN_TOLERANCE, settings_.tolerance))
    printf("Error when reading preset tolerance using default value %d\n", settings_.tolerance);
}

bool CZMXFanController::SetFanMode(Mode mode, bool save) {
  settings_.mode = mode;
  fpga.Write(FAN_SOFTWARE_CONTROL, 1);
  if (mode == Mode::FIXED) {
    for (u32 fan = 0; fan < FAN_COUNT; ++fan) RunAtFixedLevel(fan);
  }
  if (!save) return true;
  // The level is stored only in fixed mode, and only after the mode itself was saved.
  return store(PRESET_FAN_MODE, static_cast<u8>(mode)) &&
         (mode != Mode::FIXED || store(PRESET_FAN_SPEED, settings_.fixedLevel));
}

// Takes a speed from 1, as PrintFanMode shows it: 1 becomes level 0 and 16 becomes level 15.
// Nothing reaches the fans until ApplyFanSettings.
void CZMXFanController::SelectFixedSpeed(u8 speed) {
  pending_.mode = Mode::FIXED;
  pending_.fixedLevel = speed - 1;
}

bool CZMXFanController::ApplyFanSettings() {
  if (router == nullptr) return true;  // Nothing is loaded yet: saving would overwrite the stored settings.

  // In active mode the pending level is left out, and the level in force stays.
  if (pending_.mode == Mode::FIXED) settings_.fixedLevel = pending_.fixedLevel;
  // The result is kept, not returned at once, so that a failed save of the mode does not stop the
  // tolerance from being applied and stored.
  const bool mode_saved = SetFanMode(pending_.mode, true);

  settings_.tolerance = pending_.tolerance;
  router->SetTemperatureTolerance(settings_.tolerance);
  return store(PRESET_FAN_TOLERANCE, settings_.tolerance) && mode_saved;
}

}  // namespace zmx
