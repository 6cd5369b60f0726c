/*
 * Keeps two bit masks, one of active alarms and one of enabled alarms, and lights the alarm LED
 * from the bits set in both. `set_flag` changes a bit under the mutex and works out the LED state
 * again, while `alarm_tick` moves the flash along and picks up a change of control.
 * `alarm_load_enables` has to come first, because changes and ticks are dropped until it sets
 * `ready`.
 */
#include "report/alarm.h"

#include <algorithm>
#include <array>
#include <optional>

#include "base/assert.h"
#include "base/bytes.h"
#include "board/address_map.h"
#include "board/card_state.h"
#include "kernel/mutex.h"
#include "kernel/print.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

// In rising order of urgency.
enum class LedState { OFF, FLASHING, STEADY };

struct Alarm {
  const char* name;
  LedState shown_as;
};

// Indexed by `tAlarms`, so the rows must keep the order of that enum.
constexpr std::array<Alarm, ALARM_MAX> ALARMS = {{
    {"Frame Over Temp ", LedState::STEADY},
    {"Card Over Temp ", LedState::STEADY},
    {"Fan missing", LedState::STEADY},
    {"Redundant XPT used", LedState::FLASHING},
    {"Hardware failure", LedState::STEADY},
}};
constexpr u32 ALL_ALARMS = (1u << ALARM_MAX) - 1;

// The controller that stands by keeps its LEDs dark.
class AlarmLed {
 public:
  constexpr explicit AlarmLed(Register<u32> word) : word_(word) {}

  // A flashing LED begins lit, so that a new alarm shows at once.
  void Set(LedState state) {
    state_ = state;
    lit_phase_ = true;
    Drive();
  }

  void Tick() {
    if (state_ == LedState::FLASHING) lit_phase_ = !lit_phase_;
    Drive();
  }

 private:
  void Drive() {
    const bool lit = state_ != LedState::OFF && lit_phase_ && fc_is_in_control();
    // `written_` starts empty and so equals neither value: the first call writes even when the LED
    // is to be dark.
    if (lit == written_) return;
    written_ = lit;
    fpga.Write(word_, lit ? 1 : 0);
  }

  Register<u32> word_;
  LedState state_ = LedState::OFF;
  bool lit_phase_ = false;
  std::optional<bool> written_;
};

constexpr Register<u32> ALARM_LED_WORD = fpga_word(64);
constexpr Register<u32> SPARE_LED_WORD = fpga_word(66);

// The spare LED has no alarms of its own, and is only kept dark.
enum LedChannel { ALARM_LED, SPARE_LED };
std::array<AlarmLed, 2> leds = {AlarmLed(ALARM_LED_WORD), AlarmLed(SPARE_LED_WORD)};

kthread_mutex alarm_mutex;
bool ready = false;

// A bit for each alarm.
u32 active = 0;
u32 enabled = 0;

constexpr bool has(u32 flags, u32 alarm) { return (flags >> alarm & 1) != 0; }

void alarm_led_set(LedChannel channel, LedState state) { leds[channel].Set(state); }

// `std::max` relies on the order of `LedState`. With only alarm 3 active and enabled the LED
// flashes; add alarm 2 and it turns steady.
LedState most_urgent_state() {
  LedState state = LedState::OFF;
  for (u32 alarm = 0; alarm < ALARM_MAX; ++alarm)
    if (has(active & enabled, alarm)) state = std::max(state, ALARMS[alarm].shown_as);
  return state;
}

// A negative number from the operator arrives here as a huge unsigned one, -1 as 4294967295, and
// fails the range check.
bool set_flag(u32& flags, u32 alarm, bool value) {
  if (!ready || alarm >= ALARM_MAX) return false;
  const MutexLock hold(alarm_mutex);
  // An alarm reported again must not reach `Set`, which would restart the flash at its lit phase.
  if (has(flags, alarm) != value) {
    flags ^= 1u << alarm;
    alarm_led_set(ALARM_LED, most_urgent_state());
  }
  return true;
}

}  // namespace

int alarm_load_enables() {
  std::array<u8, 4> record{};
  const int result = settings_read(record.data(), record.size(), PRESET_ALARM_ENABLES);

  const MutexLock hold(alarm_mutex);
  // On the first run no alarm can be active yet, since `set_flag` refuses until `ready` is set, so
  // dark is the right start.
  alarm_led_set(ALARM_LED, LedState::OFF);
  alarm_led_set(SPARE_LED, LedState::OFF);
  enabled = load_be32(record.data()) & ALL_ALARMS;
  ready = true;
  return result;
}

int alarm_save_enables() {
  std::array<u8, 4> record{};
  store_be32(record.data(), enabled);
  if (settings_write(record.data(), record.size(), PRESET_ALARM_ENABLES) != 0)
    puts("Error in saving alarm enable settings");
  return 0;
}

void alarm_activate(tAlarms alarm) {
  ZMX_ASSERT(alarm < ALARM_MAX);
  set_flag(active, alarm, true);
}

void alarm_clear(tAlarms alarm) {
  ZMX_ASSERT(alarm < ALARM_MAX);
  set_flag(active, alarm, false);
}

bool alarm_is_active(tAlarms alarm) { return has(active, alarm); }

bool alarm_enable(int number) { return set_flag(enabled, static_cast<u32>(number), true); }
bool alarm_disable(int number) { return set_flag(enabled, static_cast<u32>(number), false); }

void alarm_show() {
  puts("Alarm Status:");
  for (u32 alarm = 0; alarm < ALARM_MAX; ++alarm) {
    printf("%d: %-20.20s = %s [%s]\n", alarm + 1, ALARMS[alarm].name,
           has(active, alarm) ? "Active" : "In-active", has(enabled, alarm) ? "Enabled" : "Disabled");
  }
  puts("");
}

void alarm_tick() {
  if (!ready) return;
  const MutexLock hold(alarm_mutex);
  for (AlarmLed& led : leds) led.Tick();
}

}  // namespace zmx
