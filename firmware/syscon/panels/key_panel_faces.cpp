// The legend and lamp of each type of button on a key panel.
#include "syscon/panels/key_panel.h"

namespace zmx {
namespace {

using Legend = CPanelItem::Legend;

// Fixed lamp codes by level, from 0 to 10, independent of the colours in the panel's file.
constexpr u8 LEVEL_LAMPS[] = {164, 12, 133, 204, 141, 15, 255, 63, 51, 3, 1};

// A level past the table borrows the code of level 0, so 12 gives 164.
u8 level_lamp(u32 level) { return LEVEL_LAMPS[level < std::size(LEVEL_LAMPS) ? level : 0]; }

[[gnu::format(printf, 1, 2)]] Legend formatted(const char* format, ...) {
  Legend legend;
  va_list arguments;
  va_start(arguments, format);
  legend.AppendFormatList(format, arguments);
  va_end(arguments);
  return legend;
}

// The first text fills exactly five characters, cut or padded on the left, so the second starts at
// the sixth: CAMERA and 7 give CAMER7, while CAM and 7 give two spaces, then CAM7.
Legend joined(const char* first, const char* second) { return formatted("%5.5s%s", first, second); }

// A legend given in the file wins over the one worked out.
Legend own_legend_or(const TPanelButtonConfig& definition, const Legend& otherwise) {
  return definition.buttonLegend.empty() ? otherwise : Legend(definition.buttonLegend.view());
}

struct FixedLegend {
  PanelButtonType type;
  const char* text;
};

constexpr FixedLegend FUNCTION_LEGENDS[] = {
    {BUTTON_TAKE_SNAPSHOT, "TAKE SNAP "},
    {BUTTON_PLAY_SNAPSHOT, "PLAY SNAP "},
    {BUTTON_IO_MODE, "Ip/Op MODE"},
    {BUTTON_ENABLE, "ENAB"},
    {BUTTON_PROGRAM_MODE, "PROGMODE"},
    {BUTTON_PREVIOUS_DESTINATION, "PREV DEST "},
    {BUTTON_NEXT_DESTINATION, "NEXT DEST "},
    {BUTTON_PREVIOUS_SOURCE, "PREV SRCE "},
    {BUTTON_NEXT_SOURCE, "NEXT SRCE "},
    {BUTTON_PREV_SOURCE_PRESET, "PREV PSRC "},
    {BUTTON_NEXT_SOURCE_PRESET, "NEXT PSRC "},
};

// Indexed by LockKind, so the order must follow that enum.
constexpr const char* LOCK_LEGENDS[] = {"LOCK SUBPN", "LOCK DEST", "LOCK REMT", "LOCK PROT", "PANELLOCK"};

}  // namespace

// Searches the rows in order and calls the first painter whose row lists the type; a type in no
// row falls through to FunctionFace.
CHostedKeyPanel::Face CHostedKeyPanel::FaceOf(const Button& button) const {
  using Self = CHostedKeyPanel;
  struct Row {
    Painter paint;
    std::array<PanelButtonType, 6> types;
  };
  static constexpr Row PAINTERS[] = {
      {&Self::LockFace, {BUTTON_PANEL_LOCK, BUTTON_LOCKS}},
      {&Self::MenuFace, {BUTTON_LAST_MENU, BUTTON_SECONDARY_MENU, BUTTON_PRIMARY_MENU}},
      {&Self::SourceFace, {BUTTON_SOURCE}},
      {&Self::PresetFace, {BUTTON_SOURCE_PRESET, BUTTON_SOURCE_PRESET_DISPLAY}},
      {&Self::DestinationFace, {BUTTON_DESTINATION}},
      {&Self::MonitorFace, {BUTTON_OUTPUT_MONITOR_1, BUTTON_OUTPUT_MONITOR_2}},
      {&Self::LevelFace, {BUTTON_LEVEL, BUTTON_LEVEL_SET}},
      {&Self::ScrollFace,
       {BUTTON_SRC_SCROLL_UP, BUTTON_DST_SCROLL_UP, BUTTON_SRC_SCROLL_DOWN, BUTTON_DST_SCROLL_DOWN,
        BUTTON_SOURCE_PAGE, BUTTON_DESTINATION_PAGE}},
      {&Self::StatusFace,
       {BUTTON_CURRENT_SOURCE_DISPLAY, BUTTON_CURRENT_DST_SRC_DISPLAY, BUTTON_CURRENT_DESTINATION_DISPLAY}},
      {&Self::SalvoFace, {BUTTON_SYSTEM_SALVO}},
      {&Self::StoredFace, {BUTTON_STORED_DESTINATION, BUTTON_STORED_SOURCE, BUTTON_STORED_PRESET}},
      {&Self::TakeFace, {BUTTON_TAKE, BUTTON_TAKE_CLEAR}},
      {&Self::TakeLevelFace, {BUTTON_TAKE_LEVEL_PRESET}},
      {&Self::LevelSourceFace, {BUTTON_LEVEL_SOURCE}},
      {&Self::DestinationWithSourceFace, {BUTTON_DESTINATION_WITH_SOURCE}},
      {&Self::RouteNumbersFace, {BUTTON_DEST_SRC_DISPLAY}},
  };
  // Without this test a BUTTON_NONE button would match the padding of the first row and be painted
  // as a lock.
  if (button.type != BUTTON_NONE)  // Which also fills up the rows.
    for (const Row& row : PAINTERS)
      if (std::ranges::count(row.types, button.type) != 0) return (this->*row.paint)(button);
  return FunctionFace(button);
}

// ---- Keys with a legend of their own ----

CHostedKeyPanel::Face CHostedKeyPanel::FunctionFace(const Button& button) const {
  const FixedLegend* const fixed = std::ranges::find(FUNCTION_LEGENDS, button.type, &FixedLegend::type);
  if (fixed == std::end(FUNCTION_LEGENDS)) return {own_legend_or(button.definition, {})};

  const Legend legend = own_legend_or(button.definition, Legend(fixed->text));
  switch (button.type) {
    case BUTTON_TAKE_SNAPSHOT:
    case BUTTON_PLAY_SNAPSHOT:
      return {legend, colours_[SALVO]};
    case BUTTON_IO_MODE:
      return {legend, Lamp(io_mode_, FUNCTION_ON, FUNCTION)};
    case BUTTON_PROGRAM_MODE:
      return {legend, Lamp(program_mode_, FUNCTION_ON, FUNCTION)};
    case BUTTON_ENABLE:
      return {legend, Lamp(button.item.pressed, PRESET, FUNCTION)};
    default:
      return {legend, colours_[FUNCTION]};
  }
}

CHostedKeyPanel::Face CHostedKeyPanel::LockFace(const Button& button) const {
  const LockKind kind = LockKindOf(button);
  // The kind may come straight from a button's value, so this keeps the index inside the legends.
  if (kind > LOCK_PANEL) return {};
  return {own_legend_or(button.definition, Legend(LOCK_LEGENDS[kind])),
          Lamp(LockApplies(button), LOCKED, UNLOCKED)};
}

CHostedKeyPanel::Face CHostedKeyPanel::MenuFace(const Button& button) const {
  const bool secondary = button.type == BUTTON_SECONDARY_MENU;
  // The last-menu key stands for the previous primary menu, and is lit when that is also the
  // current one.
  const u32 menu = button.type == BUTTON_LAST_MENU ? primary_.previous : button.value;
  if (menu >= MAX_MENUS) return {};
  const ScName& name = secondary ? menus_[menu].secMenuName : menus_[menu].menuName;
  // The first of these that exists is shown: the key's own legend, the menu's name, or its number
  // from 1, so menu 4 reads as Menu 5.
  return {
      own_legend_or(button.definition, name.empty() ? formatted("Menu  %d", menu + 1) : Legend(name.view())),
      Lamp(menu == (secondary ? secondary_ : primary_).current, FUNCTION_ON, FUNCTION)};
}

CHostedKeyPanel::Face CHostedKeyPanel::SalvoFace(const Button& button) const {
  // Lit by the key's index, not by the salvo's number, so two keys for one salvo light separately.
  // An empty salvo_button_ matches no index.
  return {own_legend_or(button.definition, formatted("SALVO  %d", button.value + 1)),
          Lamp(salvo_button_ == button.index, SALVO_FIRED, SALVO)};
}

// The panel draws these numbers as arrows.
CHostedKeyPanel::Face CHostedKeyPanel::ScrollFace(const Button& button) const {
  const PanelButtonType type = button.type;
  // A page key points down while its window is unscrolled and up once it has moved; scroll keys
  // keep their direction.
  const bool down = type == BUTTON_SRC_SCROLL_DOWN || type == BUTTON_DST_SCROLL_DOWN ||
                    (type == BUTTON_SOURCE_PAGE && button.window(NAME_SOURCE).offset == 0) ||
                    (type == BUTTON_DESTINATION_PAGE && button.window(NAME_DESTINATION).offset == 0);
  return {.lamp = colours_[FUNCTION], .value = down ? 1 : 0};
}

// ---- Keys that stand for a source, a destination or a level ----

// A key's own legend holds only for the number that it has unscrolled.
CHostedKeyPanel::Face CHostedKeyPanel::Numbered(const Button& button, NameType type, u8 lamp) const {
  const ScrollWindow& window = button.window(type);
  const ScName& own = button.definition.buttonLegend;
  // Returned before the range test, so it shows even for a number without a name. Value 3 shows
  // its own legend at offset 0, but the name of number 11 at offset 8.
  if (!own.empty() && window.offset == 0) return {Legend(own.view()), lamp};

  const u32 number = button.number(type);
  const char* const name = Name(type, number);
  // The bounded maximum is exclusive: at 12, number 11 still shows, while 12 leaves the key blank
  // with lamp code 0.
  if (name == nullptr || (window.bounded && static_cast<s32>(number) >= window.maximum)) return {};
  return {Legend(name), lamp};
}

u8 CHostedKeyPanel::RoutedLamp(u32 source, const Subpanel& subpanel) const {
  const TLevel levels = LevelsCarrying(source, subpanel);
  // Mask 4 is level 2 alone and gets that level's code; mask 6 is two levels and gets the ROUTED
  // colour; mask 0 gets NOT_ROUTED.
  if (std::has_single_bit(levels)) return level_lamp(static_cast<u32>(LowestLevel(levels)));
  return Lamp(levels != 0, ROUTED, NOT_ROUTED);
}

CHostedKeyPanel::Face CHostedKeyPanel::SourceFace(const Button& button) const {
  return Numbered(button, NAME_SOURCE, RoutedLamp(button.number(NAME_SOURCE), button.subpanel));
}

CHostedKeyPanel::Face CHostedKeyPanel::PresetFace(const Button& button) const {
  const bool preset = button.number(NAME_SOURCE) == button.subpanel.preset;
  return Numbered(button, NAME_SOURCE, Lamp(preset, PRESET, NOT_PRESET));
}

CHostedKeyPanel::Face CHostedKeyPanel::DestinationFace(const Button& button) const {
  const bool selected = button.number(NAME_DESTINATION) == button.subpanel.dest;
  return Numbered(button, NAME_DESTINATION, Lamp(selected, SELECTED, NOT_SELECTED));
}

CHostedKeyPanel::Face CHostedKeyPanel::MonitorFace(const Button& button) const {
  const TSrcDest monitor = MonitorOf(button);
  if (monitor == SC_NONE) return {};
  // A monitor's source on level 0 is the destination that it watches, so it is compared with
  // destination numbers.
  const bool shown = button.number(NAME_DESTINATION) == CurrentSource(monitor, 0);
  return Numbered(button, NAME_DESTINATION, Lamp(shown, SELECTED, NOT_SELECTED));
}

CHostedKeyPanel::Face CHostedKeyPanel::StoredFace(const Button& button) const {
  const bool is_dest = button.type == BUTTON_STORED_DESTINATION;
  // Uses the button's plain value, so scrolling does not change what a stored key stands for.
  const char* const name = Name(is_dest ? NAME_DESTINATION : NAME_SOURCE, button.value);
  if (name == nullptr) return {};
  if (is_dest) return {Legend(name), Lamp(button.value == button.subpanel.dest, SELECTED, NOT_SELECTED)};
  if (button.type == BUTTON_STORED_SOURCE) return {Legend(name), RoutedLamp(button.value, button.subpanel)};
  return {Legend(name), Lamp(button.value == button.subpanel.preset, PRESET, NOT_PRESET)};
}

CHostedKeyPanel::Face CHostedKeyPanel::LevelFace(const Button& button) const {
  // A level set's value is a mask, shown by its lowest level: 6 stands as level 1. An empty mask
  // gives -1 and a blank key.
  const int found = button.type == BUTTON_LEVEL_SET ? LowestLevel(button.value) : button.value;
  if (found < 0) return {};
  const auto level = static_cast<u32>(found);
  const char* const name = Name(NAME_LEVEL, level);
  // A level beyond the count has no name and reads by its number from 1, so level 2 becomes Level
  // 3.
  return {own_legend_or(button.definition, name ? Legend(name) : formatted("Level %d", level + 1)),
          (button.subpanel.levels & BitOf(level)) != 0 ? level_lamp(level) : colours_[LEVEL_OFF]};
}

// ---- Keys that show a route ----

// Its name, or its number in I/O mode.
CPanelItem::Legend CHostedKeyPanel::Label(NameType type, u32 number) const {
  const char* const name = Name(type, number);
  // The name is needed even in I/O mode, so a number beyond the count stays blank.
  if (name == nullptr) return {};
  if (!io_mode_) return Legend(name);
  // Numbers count from 1 with at least three digits: source 4 reads INPUT 005.
  return formatted(type == NAME_SOURCE ? "INPUT %-3.3d " : "O/PUT %-3.3d ", number + 1);
}

CHostedKeyPanel::Face CHostedKeyPanel::StatusFace(const Button& button) const {
  const Subpanel& subpanel = button.subpanel;
  const u32 dest = button.type == BUTTON_CURRENT_SOURCE_DISPLAY ? button.value : subpanel.dest;
  const NameType type = button.type == BUTTON_CURRENT_DESTINATION_DISPLAY ? NAME_DESTINATION : NAME_SOURCE;
  const u32 number = type == NAME_DESTINATION ? dest : CurrentSourceOfMask(dest, subpanel.levels);
  // Also stops a null name from reaching joined, and covers a mask with no allowed level, which
  // gives SC_NONE.
  if (number >= Count(type)) return {};

  const ScName& own = button.definition.buttonLegend;
  // Here the key's own legend adds to the name: CAM1 and PGM read as CAM1PGM after one space. In
  // I/O mode it is left out.
  return {own.empty() || io_mode_ ? Label(type, number) : joined(Name(type, number), own.c_str()),
          colours_[STATUS]};
}

// Depends on whether a preset exists, not on whether it is already routed.
u8 CHostedKeyPanel::TakeLamp(const Subpanel& subpanel) const {
  return Lamp(subpanel.preset != SC_NONE, READY_TO_TAKE, NOT_PRESET);
}

CHostedKeyPanel::Face CHostedKeyPanel::TakeFace(const Button& button) const {
  // The legend tells what is routed now, not what the take would bring; plain TAKE stays when no
  // source is found.
  const TSrcDest source = CurrentSourceOfMask(button.subpanel);
  Legend legend("TAKE");
  if (const char* const name = Name(NAME_SOURCE, source))
    legend = io_mode_ ? Label(NAME_SOURCE, source) : formatted("TAKE %s", name);
  return {own_legend_or(button.definition, legend), TakeLamp(button.subpanel)};
}

CHostedKeyPanel::Face CHostedKeyPanel::TakeLevelFace(const Button& button) const {
  const char* const level_name = Name(NAME_LEVEL, button.value);
  if (level_name == nullptr || !names()->IsDestLevelAllowed(button.subpanel.dest, button.value)) return {};

  const TSrcDest source = CurrentSource(button.subpanel.dest, button.value);
  Legend legend(level_name);
  // Without a source the level's name stands alone; in I/O mode the source's number takes its
  // place.
  if (const char* const name = Name(NAME_SOURCE, source))
    legend = io_mode_ ? Label(NAME_SOURCE, source) : joined(level_name, name);
  return {own_legend_or(button.definition, legend), TakeLamp(button.subpanel)};
}

CHostedKeyPanel::Face CHostedKeyPanel::LevelSourceFace(const Button& button) const {
  if (button.value >= Count(NAME_LEVEL)) return {};
  // The lamp tells whether the level is selected, whatever is routed on it.
  return {Label(NAME_SOURCE, CurrentSource(button.subpanel.dest, button.value)),
          Lamp(has_level(button.subpanel.levels, button.value), LEVEL_ON, LEVEL_OFF)};
}

CHostedKeyPanel::Face CHostedKeyPanel::DestinationWithSourceFace(const Button& button) const {
  const char* const dest = Name(NAME_DESTINATION, button.value);
  if (dest == nullptr) return {};
  // The destination is the button's, but the levels are those of the subpanel; the source read is
  // that of the lowest allowed one.
  const char* const source = Name(NAME_SOURCE, CurrentSourceOfMask(button.value, button.subpanel.levels));
  return {source ? joined(dest, source) : Legend(dest),
          Lamp(button.value == button.subpanel.dest, SELECTED, NOT_SELECTED)};
}

CHostedKeyPanel::Face CHostedKeyPanel::RouteNumbersFace(const Button& button) const {
  if (button.value >= SC_MAX_DESTS) return {};
  const TSrcDest source = CurrentSourceOfMask(button.value, button.subpanel.levels);
  // Destination 2 with source 11 reads DST 3 12, each number padded to four characters; a route
  // without a source shows dashes.
  return {source < SC_MAX_SOURCES ? formatted(" DST  %-4d %-4d", button.value + 1, source + 1)
                                  : formatted(" DST  %-4d --- ", button.value + 1),
          colours_[NOT_SELECTED]};
}

}  // namespace zmx
