#include "syscon/ports/activity_led.h"

#include "board/panel/leds.h"

namespace zmx {
namespace {

struct Lamp {
  int indicator;  // Also the number of its LED.
  u32 ms;
};

constexpr Lamp LAMPS[] = {{12, 250}, {13, 1000}};

}  // namespace

void PlatformActivityLed(int indicator) {
  for (const Lamp& lamp : LAMPS)
    if (lamp.indicator == indicator) led_flash(indicator, lamp.ms);
}

}  // namespace zmx
