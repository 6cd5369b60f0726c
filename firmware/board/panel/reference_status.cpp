/*
 * Sorts the signal on each video input into a frequency family, and from the two families sets the
 * LEDs and one source number per timing. Calls are counted, and only a call that completes the
 * count looks at the hardware. Each look refreshes the LEDs, because the alarm also depends on the
 * timing planes, but the source registers are written only when an input's family has changed. The
 * last families and the chosen sources are kept between looks without a lock.
 */
#include "board/panel/reference_status.h"

#include <algorithm>
#include <array>

#include "board/address_map.h"
#include "board/panel/leds.h"

namespace zmx {
namespace {

constexpr u32 INPUT_COUNT = 2;
constexpr u32 PLANE_COUNT = 4;
constexpr u32 PASSES_BETWEEN_LOOKS = 25;
constexpr u32 BLINK_MS = 500;

constexpr Register<u32> INPUT_STATUS = fpga_word(1808);
constexpr u32 PRESENT_LOCKED_SUPPORTED = 0x15;  // Of input 1; those of input 2 are one bit higher.
constexpr Register<u32> input_standard(u32 input) { return fpga_word(1809 + input); }
constexpr u32 STANDARD_MASK = 0xFFFF;

// The first two are also the references that a timing plane names.
enum Family : u32 { FAMILY_50_HZ, FAMILY_60_HZ, NO_FAMILY };

constexpr Register<u32> timing_source(Family family) { return fpga_word(1813 + family); }
constexpr u32 SOURCE_INPUT_1 = 0;
constexpr u32 SOURCE_INPUT_2 = 1;
// These sources follow no input: 2 runs the 50 Hz timing, 3 the 60 Hz one.
constexpr u32 free_running_source(Family family) { return 2 + family; }

enum Standard : u32 { PAL = 0, NTSC = 1, HD_1080I_50 = 4, HD_1080I_59 = 5, HD_720P_59 = 7, HD_720P_50 = 16 };

struct InputLeds {
  Led status;
  Led alarm;
};
constexpr std::array<InputLeds, INPUT_COUNT> INPUT_LEDS = {
    {{LED_REFERENCE_1, LED_REFERENCE_1_ALARM}, {LED_REFERENCE_2, LED_REFERENCE_2_ALARM}}};

using Inputs = std::array<Family, INPUT_COUNT>;

u32 passes_since_look = 0;
// Empty until the first look, which therefore writes both timing sources even if no input is
// usable.
std::optional<Inputs> last_inputs;
std::array<std::optional<u32>, 2> sources;  // By family.

Family read_input(u32 input) {
  // All three bits must be set. Input 2 tests 0x2A, so a status of 0x2B makes it usable, while
  // input 1 finds only 0x01 of its 0x15.
  const u32 usable = PRESENT_LOCKED_SUPPORTED << input;
  if ((fpga.Read(INPUT_STATUS) & usable) != usable) return NO_FAMILY;

  switch (fpga.Read(input_standard(input)) & STANDARD_MASK) {
    case PAL:
    case HD_1080I_50:
    case HD_720P_50:
      return FAMILY_50_HZ;
    case NTSC:
    case HD_1080I_59:
    case HD_720P_59:
      return FAMILY_60_HZ;
    default:
      return NO_FAMILY;
  }
}

bool a_plane_lacks_its_reference(const Inputs& inputs) {
  for (u32 plane = 0; plane < PLANE_COUNT; ++plane) {
    // While no router is published each plane gives NO_FAMILY, so no alarm is lit.
    const u32 needed = active_plane_reference(plane).value_or(NO_FAMILY);
    if (needed < NO_FAMILY && std::ranges::find(inputs, needed) == inputs.end()) return true;
  }
  return false;
}

void light_leds(const Inputs& inputs) {
  const bool lacking = a_plane_lacks_its_reference(inputs);
  for (u32 input = 0; input < INPUT_COUNT; ++input) {
    const InputLeds& leds = INPUT_LEDS[input];
    if (inputs[input] == FAMILY_60_HZ)
      led_flash_on_off(leds.status, BLINK_MS, BLINK_MS);
    else
      led_set(leds.status, inputs[input] == FAMILY_50_HZ);
    led_set(leds.alarm, lacking && inputs[input] == NO_FAMILY);
  }
}

// Input 1 is preferred, but a timing that runs well from input 2 is not disturbed for it.
u32 choose_source(Family family, const Inputs& inputs) {
  const bool second_fits = inputs[SOURCE_INPUT_2] == family;
  // If input 2 feeds 50 Hz and input 1 comes to carry it too, input 2 stays. Once input 2 fails,
  // input 1 takes over, and keeps the timing when input 2 returns.
  if (second_fits && sources[family] == SOURCE_INPUT_2) return SOURCE_INPUT_2;
  if (inputs[SOURCE_INPUT_1] == family) return SOURCE_INPUT_1;
  return second_fits ? SOURCE_INPUT_2 : free_running_source(family);
}

}  // namespace

void reference_status_update() {
  if (++passes_since_look < PASSES_BETWEEN_LOOKS) return;
  passes_since_look = 0;

  const Inputs inputs = {read_input(0), read_input(1)};
  light_leds(inputs);
  if (inputs == last_inputs) return;
  last_inputs = inputs;

  for (const Family family : {FAMILY_50_HZ, FAMILY_60_HZ}) {
    sources[family] = choose_source(family, inputs);
    fpga.Write(timing_source(family), *sources[family]);
  }
}

}  // namespace zmx
