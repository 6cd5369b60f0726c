// The settings of the frame's fans and of the crosspoint cards' own. Both wait for "(S)": the first in the
// fan controller, the second here.
#include "base/numbers.h"
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "router/cards/zmx_router.h"
#include "router/fans/zmx_fan_controller.h"

namespace zmx {
namespace {

constexpr size_t DIGITS = 3;
constexpr NumberField FIXED_SPEED = {DIGITS, 1, 16};
constexpr NumberField TOLERANCE = {DIGITS, 15, 30};
constexpr NumberField FAN_NUMBER = {DIGITS, 0, 999};  // Taken as 8 bits.
constexpr NumberField XPT_SPEED = {DIGITS, 1, 100};
constexpr NumberField XPT_TARGET = {DIGITS, 30, 80};

XptFanPresets xpt_choices;

CZMXFanController& fans() { return CZMXFanController::Instance(); }

void select_fixed_speed() {
  if (const auto speed = ask_number(FIXED_SPEED, "Enter the speed (1-16) > "))
    fans().SelectFixedSpeed(static_cast<u8>(*speed));
}

void set_tolerance() {
  if (const auto degrees = ask_number(TOLERANCE, "Enter temperature tolerance value(15-30) > "))
    fans().SetTolerance(static_cast<u8>(*degrees));
}

void trace_fan() {
  if (const auto fan = ask_number(FAN_NUMBER, "Enter the fan number > "))
    fans().SetTraceFan(static_cast<u8>(*fan));
}

AfterSave save_fans() { return fans().ApplyFanSettings() ? AfterSave::LEAVE : report_save(false); }

constexpr MenuItem FAN_ITEMS[] = {
    {"Fixed Fan Speed", select_fixed_speed},
    {"Active Fan Speed Control", [] { fans().SelectActiveControl(); }},
    {"Set Tolerance Temperature", set_tolerance},
    {"Trace Fan Speed", trace_fan},
};

// Any text that is not a number selects the fixed speed.
void set_xpt_mode() {
  const Answer answer = ask_text("Enter 1 (Auto) or 0 (Fixed) > ", DIGITS);
  if (answer.empty()) return print_invalid();
  xpt_choices.mode = atoi(answer.c_str()) != 0 ? 1 : 0;
}

void set_xpt_speed() {
  if (const auto percent = ask_number(XPT_SPEED, "Enter the speed in percentage(1-100) > "))
    xpt_choices.speed = static_cast<u32>(*percent);
}

void set_xpt_target() {
  if (const auto degrees = ask_number(XPT_TARGET, "Enter the xpt card target temperature > "))
    xpt_choices.target_temperature = static_cast<u32>(*degrees);
}

AfterSave save_xpt_fans() {
  if (CZMXRouter* router = published_router()) router->SetXptFanMode(xpt_choices);
  return AfterSave::LEAVE;
}

constexpr MenuItem XPT_FAN_ITEMS[] = {
    {"Set XPT Fan Control Mode", set_xpt_mode},
    {"Set XPT Fan Speed", set_xpt_speed},
    {"Set XPT Target Temperature", set_xpt_target},
};

}  // namespace

void reload_xpt_fan_choices() { xpt_choices = CZMXRouter::ReadXptFanPresets(); }

constexpr Menu FAN_MENU = {"Fan Speed Control", FAN_ITEMS, [] { fans().PrintFanMode(); }, save_fans};
constexpr Menu XPT_FAN_MENU = {"XPT Fan Speed Control", XPT_FAN_ITEMS,
                               router_page<&CZMXRouter::PrintXptFanMode>, save_xpt_fans};

}  // namespace zmx
