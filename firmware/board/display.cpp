#include "board/display.h"

#include "base/bounded_string.h"
#include "board/display_font.h"
#include "board/parallel_port.h"
#include "kernel/critical_section.h"

namespace zmx {
namespace {

constexpr u32 DATA_PIN = 0x10;
constexpr u32 LOAD_PIN = 0x20;   // Low while a byte is shifted in.
constexpr u32 CLOCK_PIN = 0x40;  // The data is taken as it rises.
constexpr u32 ALL_PINS = DATA_PIN | LOAD_PIN | CLOCK_PIN;

constexpr u8 COMMAND_CLEAR = 192;
constexpr u8 COMMAND_FULL_BRIGHTNESS = 240;
constexpr u8 COMMAND_FIRST_DIGIT = 163;  // The following digits count down.

constexpr size_t DIGIT_COUNT = 4;
constexpr u32 PASSES_AT_START = 200;
constexpr u32 PASSES_WHILE_SCROLLING = 40;

using Text = BoundedString<63>;
using Window = BoundedString<DIGIT_COUNT>;

// These change with interrupts off.
Text primary;
Text secondary;
const Text* shown = &primary;
size_t position;
u32 passes_left;

void display_write_byte(u8 byte) {
  for (int bit = 0; bit < 8; ++bit) {
    port_c.Write(ALL_PINS, (byte >> bit & 1) != 0 ? DATA_PIN : 0);
    port_c.Set(CLOCK_PIN);
  }
  port_c.Write(ALL_PINS, LOAD_PIN);
}

void display_render(const Window& window) {
  for (size_t digit = 0; digit < DIGIT_COUNT; ++digit) {
    const GlyphRows& rows = display_glyph(digit < window.size() ? window.view()[digit] : ' ');
    const CriticalSection critical;  // Another thread's bits must not get between these.
    display_write_byte(static_cast<u8>(COMMAND_FIRST_DIGIT - digit));
    for (const u8 row : rows) display_write_byte(row);
  }
}

// The characters to draw now; moves on to those that follow them.
Window advance() {
  const CriticalSection critical;
  const Window window(shown->c_str() + position);
  passes_left = position == 0 ? PASSES_AT_START : PASSES_WHILE_SCROLLING;
  if (position + DIGIT_COUNT < shown->size()) {
    ++position;
  } else {
    shown = &primary;
    position = 0;
  }
  return window;
}

void show(Text& buffer, const char* text) {
  {
    const CriticalSection critical;
    buffer.Assign(text);
    shown = &buffer;
    position = 0;
  }
  display_render(advance());
}

}  // namespace

void display_init() {
  port_c.MakeOutputs(ALL_PINS);
  port_c.Set(ALL_PINS);
  display_write_byte(COMMAND_CLEAR);
  display_write_byte(COMMAND_FULL_BRIGHTNESS);
  display_show_message("ZMX 3G");
}

void display_show_message(const char* text) { show(primary, text); }
void display_show_secondary(const char* text) { show(secondary, text); }

void display_update() {
  if (passes_left != 0) {
    --passes_left;
  } else {
    display_render(advance());
  }
}

}  // namespace zmx
