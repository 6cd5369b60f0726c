/*
 * Turns the panel into port C levels and FPGA words. Buttons and jumper drive their lines from
 * outside the chip, while LEDs, alarm and buzzer are fetched anew through Word() on each call.
 * Word() gives 0 until the FPGA is configured, so the panel is dark and silent before that.
 */
#include "sim/board/front_panel.h"

namespace sim {
namespace {

constexpr u32 JUMPER_LINE = 0x8;

constexpr u32 ALARM_WORD = 64;
constexpr u32 BUZZER_WORD = 67;
constexpr u32 LED_WORD = 1792;

constexpr std::pair<unsigned, std::string_view> LED_NAMES[] = {
    {0, "heartbeat"},    {2, "in-control"},      {4, "ref-1"},      {5, "ref-1-alarm"},   {6, "ref-2"},
    {7, "ref-2-alarm"},  {8, "route-saved"},     {10, "talvex"},    {11, "talvex-error"}, {12, "tlink"},
    {13, "tlink-error"}, {14, "f-link"},         {16, "rear-link"}, {17, "rear-1000"},    {18, "front-link"},
    {19, "front-1000"},  {20, "router-started"},
};

}  // namespace

// The contacts pull their lines low.
void FrontPanel::Hold(Button button, bool down) { chip_.port('C').Drive(static_cast<u32>(button), !down); }
void FrontPanel::FitJumper(bool fitted) { chip_.port('C').Drive(JUMPER_LINE, !fitted); }

void FrontPanel::Press(Button button, Time duration) {
  Hold(button, true);
  // The release is unconditional: when two presses of one button overlap, the first to expire lets
  // it up. The event captures this, so the panel must still exist when it runs.
  chip_.engine().After(duration, [this, button] { Hold(button, false); });
}

u32 FrontPanel::leds() const { return Word(LED_WORD); }
bool FrontPanel::AlarmLit() const { return Word(ALARM_WORD) != 0; }
bool FrontPanel::Buzzing() const { return Word(BUZZER_WORD) != 0; }

std::string FrontPanel::LitNames() const {
  std::string names = AlarmLit() ? "alarm" : "";
  // Names follow table order after the alarm, and LEDs without an entry are left out: an LED word
  // of 0x5 gives "heartbeat in-control".
  for (const auto& [led, name] : LED_NAMES)
    if (Lit(led)) names.append(names.empty() ? "" : " ").append(name);
  return names;
}

}  // namespace sim
