// The records of a hosted panel's file: what its buttons do, and what its displays and lamps show.
#pragma once

#include <array>

#include "syscon/config/name_table.h"

namespace zmx {

enum PanelButtonType : u16 {
  BUTTON_NONE = 0,
  BUTTON_PANEL_LOCK = 1,
  BUTTON_LAST_MENU = 2,
  BUTTON_SECONDARY_MENU = 9,
  BUTTON_SOURCE = 10,
  BUTTON_DESTINATION = 11,
  BUTTON_LEVEL = 12,
  BUTTON_LOCKS = 13,
  BUTTON_PRIMARY_MENU = 14,
  BUTTON_SRC_SCROLL_UP = 15,
  BUTTON_DST_SCROLL_UP = 16,
  BUTTON_CURRENT_SOURCE_DISPLAY = 17,
  BUTTON_CURRENT_DST_SRC_DISPLAY = 18,
  BUTTON_CURRENT_DESTINATION_DISPLAY = 19,
  BUTTON_SYSTEM_SALVO = 20,
  BUTTON_ENABLE = 22,
  BUTTON_SOURCE_PRESET = 26,
  BUTTON_TAKE = 29,
  BUTTON_TAKE_LEVEL_PRESET = 30,
  BUTTON_SOURCE_PRESET_DISPLAY = 31,
  BUTTON_ADD_STRING = 33,
  BUTTON_ADD_STRING_OR_CHARACTER = 34,
  BUTTON_PRESET_CLEAR = 35,
  BUTTON_APPEND_STRING = 36,
  BUTTON_DELETE_LAST_CHARACTER = 37,
  BUTTON_SRC_SCROLL_DOWN = 43,
  BUTTON_DST_SCROLL_DOWN = 44,
  BUTTON_PREVIOUS_DESTINATION = 47,
  BUTTON_NEXT_DESTINATION = 48,
  BUTTON_PREV_SOURCE_PRESET = 51,
  BUTTON_NEXT_SOURCE_PRESET = 52,
  BUTTON_OUTPUT_MONITOR_1 = 53,
  BUTTON_OUTPUT_MONITOR_2 = 56,
  BUTTON_TAKE_CLEAR = 58,
  BUTTON_DESTINATION_MODE = 59,
  BUTTON_CLEAR_ADD_CATEGORY = 60,
  BUTTON_CLEAR_ADD_CATEGORY_OR_CHARACTER = 61,
  BUTTON_DEST_SRC_DISPLAY = 67,

  // Panels know these too, though no file can name them.
  BUTTON_TAKE_SNAPSHOT = 3,
  BUTTON_PLAY_SNAPSHOT = 4,
  BUTTON_IO_MODE = 5,
  BUTTON_STORED_DESTINATION = 21,
  BUTTON_LEVEL_SET = 23,
  BUTTON_SOURCE_PAGE = 24,
  BUTTON_DESTINATION_PAGE = 25,
  BUTTON_PROGRAM_MODE = 27,
  BUTTON_STORED_SOURCE = 28,
  BUTTON_STORED_PRESET = 32,
  BUTTON_LEVEL_SOURCE = 41,
  BUTTON_PREVIOUS_SOURCE = 49,
  BUTTON_NEXT_SOURCE = 50,
  BUTTON_DESTINATION_WITH_SOURCE = 55,
};

inline constexpr u32 PANEL_MAX_BUTTONS = 80;
inline constexpr u32 PANEL_MAX_SUBPANELS = 8;
inline constexpr u32 PANEL_MAX_DISPLAYS = 10;
inline constexpr u32 PANEL_MAX_JOYSTICK_MAPPINGS = 8;

// Only the texts' lengths are checked: a panel checks every number before it uses it.
struct TPanelButtonConfig {
  PanelButtonType buttonType = BUTTON_NONE;
  u16 buttonValue = 0;
  u16 buttonProperty = 0;  // In the first menu only: 1 follows the primary menu, 2 the secondary.
  u32 sPI = 0;             // Its subpanel, from 0 even in the file.
  char addChar = 0;
  ScName valueText;
  ScName buttonLegend;
};

struct TPanelMenuConfig {
  ScName menuName;
  ScName secMenuName;
  std::array<TPanelButtonConfig, PANEL_MAX_BUTTONS> buttons;
};

struct TSubpanelConfig {
  s32 defDest = 0;  // From 1.
  s32 defLvl = 0;   // A level mask.
};

struct TPanelDisplayConfig {
  s32 disDest = 0;  // From 1.
  s32 disLvl = 0;
  s32 disType = 0;
};

struct TJoystickMappingConfig {
  TSrcDest jsDest = 0;
  TSrcDest jsSrc = 0;
  u16 jsMode = 0;  // 0 is unused, 1 momentary, 2 latching.
  u32 jsLevel = 0;
};

}  // namespace zmx
