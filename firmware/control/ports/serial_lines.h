// The settings of S1-S4, and the drivers of the lines that both controllers share: only the one in control
// may enable them. For any thread, under the serial mutex, also in upgrade mode.
#pragma once

#include "board/serial/serial_device.h"

namespace zmx {

// A port's record in the settings store. It is read at start.
struct SerialSettings {
  LineSettings line = {.baud = 9600, .data_bits = 8, .parity = LineSettings::NO_PARITY, .stop_bits = 1};
  u32 standard = 0;  // 0 is RS-232, anything else RS-422.
};

// Ports 1-4. A record that is missing or short reads as the defaults.
SerialSettings serial_settings_load(u32 port);
bool serial_settings_save(u32 port, const SerialSettings& settings);

// Gives all 15 ports their devices.
void serHwInit();
void serHwPortInit(u32 port);

// The device of port `index` + 1; null when there is none.
SerialDevice* serPortGet(u32 index);

// Ports 1-4; others are ignored. It reaches the line only while in control.
void serPortSetStandard(u32 port, bool rs232);

void serSetInControl(bool in_control);

}  // namespace zmx
