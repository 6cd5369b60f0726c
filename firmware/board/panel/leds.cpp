#include "board/panel/leds.h"

#include <array>

#include "board/address_map.h"
#include "kernel/mutex.h"

namespace zmx {
namespace {

constexpr Register<u32> LED_WORD = fpga_word(1792);
constexpr u32 MS_PER_PASS = 5;
constexpr u16 LAMP_TEST_PASSES = 1000;

constexpr u16 passes(u32 ms) { return static_cast<u16>(ms / MS_PER_PASS); }

class LedState {
 public:
  void Steady(bool lit) { mode_ = lit ? Mode::ON : Mode::OFF; }

  void Flash(u16 on_passes) {
    mode_ = Mode::FLASH_ONCE;
    on_passes_ = on_passes;
  }

  // The phase is left alone, so that asking again for a blink that is running does not disturb it.
  void Blink(u16 on_passes, u16 off_passes) {
    mode_ = Mode::BLINK;
    on_passes_ = on_passes;
    off_passes_ = off_passes;
  }

  // One pass. Returns whether the LED is lit in it.
  bool Step() {
    if (mode_ == Mode::FLASH_ONCE) return StepFlash();
    if (mode_ == Mode::BLINK) return StepBlink();
    return mode_ == Mode::ON;
  }

 private:
  enum class Mode : u8 { OFF, ON, FLASH_ONCE, BLINK };

  bool StepFlash() {
    if (on_passes_ == 0) {
      mode_ = Mode::OFF;
      return false;
    }
    --on_passes_;
    return true;
  }

  bool StepBlink() {
    if (passes_left_ == 0) {
      dark_ = !dark_;
      passes_left_ = dark_ ? off_passes_ : on_passes_;
    }
    if (passes_left_ != 0) --passes_left_;
    return !dark_;
  }

  Mode mode_ = Mode::OFF;
  bool dark_ = false;
  u16 on_passes_ = 0;
  u16 off_passes_ = 0;
  u16 passes_left_ = 0;  // Of this phase of a blink.
};

kthread_mutex led_mutex;
std::array<LedState, LED_COUNT> leds;

template <typename Change>
void change_led(u32 led, Change change) {
  if (led >= LED_COUNT) return;
  const MutexLock hold(led_mutex);
  change(leds[led]);
}

u32 step_all() {
  const MutexLock hold(led_mutex);
  u32 lit = 0;
  for (u32 led = 0; led < LED_COUNT; ++led)
    if (leds[led].Step()) lit |= 1u << led;
  return lit;
}

}  // namespace

void led_init() {
  const MutexLock hold(led_mutex);
  for (LedState& led : leds) {
    led = {};
    led.Flash(LAMP_TEST_PASSES);
  }
}

void led_on(u32 led) {
  change_led(led, [](LedState& state) { state.Steady(true); });
}

void led_off(u32 led) {
  change_led(led, [](LedState& state) { state.Steady(false); });
}

void led_flash(u32 led, u32 ms) {
  change_led(led, [&](LedState& state) { state.Flash(passes(ms)); });
}

void led_flash_on_off(u32 led, u32 on_ms, u32 off_ms) {
  change_led(led, [&](LedState& state) { state.Blink(passes(on_ms), passes(off_ms)); });
}

void led_update() { fpga.Write(LED_WORD, step_all()); }

}  // namespace zmx
