// A display panel's layouts, and the actions of its own buttons.
#include "syscon/panels/display_panel.h"

#include "base/numbers.h"

namespace zmx {
namespace {

// The displays come first, then the lamps; the rest of the buttons show nothing.
struct Model {
  int type_code;
  u32 buttons;
  u32 displays;
  // Displays and lamps together: type 33 has 20, which are 9 displays and 11 lamps, so 24 of its
  // 44 buttons show nothing.
  u32 lit_items;
  // That many buttons, from index 0, take to the destination of the display with the same index.
  u32 takes_under_displays = 0;
};

constexpr Model MODELS[] = {{28, 29, 2, 29},    {29, 20, 0, 20},    {30, 40, 0, 40}, {31, 80, 0, 80},
                            {32, 40, 8, 40, 8}, {33, 44, 9, 20, 8}, {34, 36, 9, 11}, {36, 47, 3, 15}};

const Model* model_of(int type_code) {
  const Model* const model = std::ranges::find(MODELS, type_code, &Model::type_code);
  return model != std::end(MODELS) ? model : nullptr;
}

}  // namespace

bool CHostedDisplayPanel::HasType(int type_code) { return model_of(type_code) != nullptr; }

bool CHostedDisplayPanel::InitItems(const Binding& binding, const CPanelConfigParser& config) {
  const Model* const model = model_of(binding.type_code);
  if (!Bind(binding) || model == nullptr) return false;
  // The counts must be set before Build, whose fixed layout reads takes_under_displays_.
  button_count_ = model->buttons;
  display_count_ = model->displays;
  takes_under_displays_ = model->takes_under_displays;
  for (u32 index = 0; index < model->lit_items; ++index)
    items_[index].Init(index < display_count_ ? CPanelItem::DISPLAY : CPanelItem::LAMP);
  Build(config);
  return built_ = true;
}

void CHostedDisplayPanel::Build(const CPanelConfigParser& config) {
  CHostedPanel::Build(config);
  // Displays that the new configuration leaves out must not keep their earlier contents.
  displays_.fill({});
  // The configuration counts from 1. A 0 wraps to 4294967295, which the later checks against the
  // sizes of subpanels_ and entries_ turn away.
  for (u32 n = 0; const TPanelDisplayConfig* const given = config.GetDisplay(n); ++n)
    displays_[n] = {.mode = static_cast<DisplayMode>(given->disType),
                    .parameter = static_cast<u32>(given->disDest) - 1,
                    .levels = static_cast<u32>(given->disLvl)};
  // Comes last, because it rewrites what the configuration has just put into the displays.
  ApplyFixedLayout();
}

void CHostedDisplayPanel::ApplyFixedLayout() {
  switch (binding_.type_code) {
    case 28:
      for (TPanelDisplay& display : displays_) TranslateMode(display);
      return;
    case 32:
      for (u32 n = 0; n < takes_under_displays_; ++n) {
        displays_[n].mode = SHOW_SOURCE;
        // Subpanel n gets the destination and levels of display n, so that its buttons act on the
        // route which that display shows.
        subpanels_[n].dest = CheckedDest(displays_[n].parameter);
        subpanels_[n].levels = static_cast<TLevel>(displays_[n].levels);
      }
      return;
    case 33:
      for (u32 n = 0; n < takes_under_displays_; ++n) displays_[n].mode = SHOW_SOURCE;
      // Index 8, the ninth display, which follows the eight that have a take.
      displays_[takes_under_displays_] = {SHOW_PRESET_OR_ENTRY};
      return;
    case 34:
      // The assignment replaces the whole array, so for this type nothing remains of the displays
      // in the configuration.
      displays_ = {{{SHOW_DESTINATION},
                    {.mode = SHOW_LEVEL_SOURCE, .levels = 0},
                    {.mode = SHOW_LEVEL_SOURCE, .levels = 1},
                    {.mode = SHOW_LEVEL_SOURCE, .levels = 2},
                    {.mode = SHOW_LEVEL_SOURCE, .levels = 3},
                    {.text = "         -"},
                    {.text = "--------  "},
                    {SHOW_PRESET_OR_ENTRY},
                    {.text = "----------"}}};
      return;
    case 36:
      displays_ = {{{SHOW_DESTINATION}, {SHOW_PRESET_OR_ENTRY}, {SHOW_LEVEL_SOURCE}}};
      return;
    default:
      return;
  }
}

// The files of the panel with two displays number the modes in their own way.
void CHostedDisplayPanel::TranslateMode(TPanelDisplay& display) const {
  // The number from the file is the index: 3 means a source and 10 a preset or entry. The result
  // overwrites that number, so a display must be translated only once after Build has filled it.
  static constexpr DisplayMode MODES[] = {
      SHOW_TEXT, SHOW_DESTINATION, SHOW_ENTRY,  SHOW_SOURCE, SHOW_ENTRY,           SHOW_PRESET,
      SHOW_TEXT, SHOW_TEXT,        SHOW_PRESET, SHOW_ENTRY,  SHOW_PRESET_OR_ENTRY, SHOW_TEXT};
  // The cast makes a negative mode large, so it fails like any from 12 up. A subpanel that does
  // not exist also turns the display into text.
  const bool known =
      static_cast<u32>(display.mode) < std::size(MODES) && display.parameter < subpanels_.size();
  display.mode = known ? MODES[display.mode] : SHOW_TEXT;
  if (display.mode != SHOW_SOURCE) return;
  // Up to here the parameter is the index of a subpanel. PressTake and the other layouts use a
  // source display's parameter as a destination, so the subpanel's own values replace it.
  const Subpanel& subpanel = subpanels_[display.parameter];
  display.parameter = subpanel.dest;
  display.levels = subpanel.levels;
}

void CHostedDisplayPanel::Reset() {
  reset_time_ = CPlatformServices::GetTicks();
  displays_resent_ = destination_mode_ = not_found_ = false;
  // This clears the displayed marks too, so the loop that sets them must follow.
  entries_.fill({});
  // PressPresetStep accepts a typed name only from an entry marked here, one that a display shows.
  for (const TPanelDisplay& display : std::span(displays_).first(display_count_))
    if (display.mode == SHOW_PRESET_OR_ENTRY && display.parameter < entries_.size())
      entries_[display.parameter].displayed = true;
  CHostedPanel::Reset();
}

// ---- Buttons ----

void CHostedDisplayPanel::ButtonPress(const Button& button) {
  switch (button.type) {
    case BUTTON_TAKE:
    case BUTTON_TAKE_LEVEL_PRESET:
    case BUTTON_TAKE_CLEAR:
      // In destination mode a take button confirms the typed destination and takes nothing.
      return destination_mode_ ? ResolveDestination(button) : PressTake(button);
    case BUTTON_PREV_SOURCE_PRESET:
    case BUTTON_NEXT_SOURCE_PRESET:
      return PressPresetStep(button);
    case BUTTON_ADD_STRING:
    case BUTTON_ADD_STRING_OR_CHARACTER:
    case BUTTON_APPEND_STRING:
    case BUTTON_DELETE_LAST_CHARACTER:
      return EditEntry(button);
    case BUTTON_SOURCE_PRESET:
      // A source that does not exist leaves both the preset and the entry alone.
      if (button.number(NAME_SOURCE) >= Count(NAME_SOURCE)) return;
      TogglePreset(button);
      break;
    case BUTTON_PRESET_CLEAR:
      // The cleared preset is remembered, so that PressPresetStep can go on from it.
      button.subpanel.spare = std::exchange(button.subpanel.preset, SC_NONE);
      break;
    case BUTTON_DESTINATION_MODE:
      destination_mode_ = !destination_mode_;
      break;
    default:
      return CHostedPanel::ButtonPress(button);
  }
  // Each of the last three abandons the entry.
  EntryOf(button).Clear();
  not_found_ = false;
}

void CHostedDisplayPanel::EditEntry(const Button& button) {
  TCategoryEntry& entry = EntryOf(button);
  const TPanelButtonConfig& definition = button.definition;
  if (button.type == BUTTON_DELETE_LAST_CHARACTER) {
    entry.string.size() > 1 ? entry.string.Truncate(entry.string.size() - 1) : entry.Clear();
    return;
  }
  if (button.type == BUTTON_APPEND_STRING) {
    entry.string.Append(definition.valueText.view());
  } else if (button.type == BUTTON_ADD_STRING || !entry.active) {
    // BUTTON_ADD_STRING_OR_CHARACTER puts in its string at the first press and adds its character
    // at later ones: with "VTR" and '1' the entry becomes VTR, then VTR1.
    entry.string = definition.valueText;
  } else if (definition.addChar != '\0') {
    entry.string.Append(definition.addChar);
  }
  entry.active = true;
  not_found_ = false;
}

void CHostedDisplayPanel::PressTake(const Button& button) {
  const bool under_display = button.index < takes_under_displays_;
  // takes_under_displays_ is 0 except for types 32 and 33, so on other panels the subpanel gives
  // the destination.
  const u32 dest = under_display ? displays_[button.index].parameter : button.subpanel.dest;
  const auto levels =
      static_cast<TLevel>(under_display ? displays_[button.index].levels : button.subpanel.levels);
  // A button with a level preset brings its own level, which replaces the whole mask.
  TakePreset(button, dest, button.type == BUTTON_TAKE_LEVEL_PRESET ? BitOf(button.value) : levels);
}

void CHostedDisplayPanel::TakePreset(const Button& button, u32 dest, TLevel levels) {
  // A disabled panel ignores the press, while a lock refuses it; either way preset and entry stay
  // as they are.
  if (!IsEnabled()) return;
  if (button.subpanel.locked || HasOwnLock(dest)) return Refuse();

  TSrcDest& preset = button.subpanel.preset;
  TCategoryEntry& entry = EntryOf(button);
  if (!entry.string.empty()) {
    preset = FindName(NAME_SOURCE, entry.string);  // A wrong name must not take the preset before it.
    if (preset == SC_NONE) not_found_ = true;
    // The string stays, so another take looks up the same name, but the next
    // BUTTON_ADD_STRING_OR_CHARACTER begins a new one.
    entry.active = false;
  }
  // After a wrong name the preset is SC_NONE, 9999, which lies beyond the 1732 sources, so no
  // route is taken.
  if (preset < Count(NAME_SOURCE)) RemapXpt(preset, dest, levels);
  if (button.type != BUTTON_TAKE_CLEAR) return;
  preset = SC_NONE;
  entry.Clear();
}

void CHostedDisplayPanel::ResolveDestination(const Button& button) {
  TCategoryEntry& entry = EntryOf(button);
  const TSrcDest dest = entry.string.empty() ? SC_NONE : FindName(NAME_DESTINATION, entry.string);
  entry.Clear();
  // An empty entry counts as not found. After a failure destination mode stays on, and another
  // name can be typed.
  not_found_ = dest == SC_NONE;
  if (not_found_) return;
  button.subpanel.dest = dest;
  destination_mode_ = false;
}

// It steps on from the name that is being entered, or from the preset that was last cleared.
void CHostedDisplayPanel::PressPresetStep(const Button& button) {
  Subpanel& subpanel = button.subpanel;
  TCategoryEntry& entry = EntryOf(button);
  if (entry.displayed && !destination_mode_ && !entry.string.empty()) {
    // An unknown name leaves the preset as it was, and the step goes on from there.
    if (const TSrcDest found = FindName(NAME_SOURCE, entry.string); found != SC_NONE) subpanel.preset = found;
    entry.Clear();
  }
  // The swap also empties spare, so a cleared preset is brought back only once.
  if (subpanel.preset == SC_NONE) std::swap(subpanel.preset, subpanel.spare);
  // Values 0 and 1 both give 0, and 3 gives 2.
  StepPreset(button, button.value != 0 ? button.value - 1u : 0);
}

TSrcDest CHostedDisplayPanel::FindName(NameType type, const ScName& string) const {
  if (io_mode_) {
    // Text before the first digit is skipped: "IN 12" gives 11. Without a digit, or with 0, the
    // subtraction wraps to 4294967295, which the check against Count refuses.
    const size_t digits = std::min(string.view().find_first_of("0123456789"), string.size());
    const u32 number = zmx::strtoul(string.c_str() + digits, nullptr, 10) - 1;
    return number < Count(type) ? static_cast<TSrcDest>(number) : SC_NONE;
  }
  // The whole name must match, and of equal names the lowest number wins. The callers look up only
  // strings that are not empty.
  for (u32 number = 0; number < Count(type); ++number)
    if (string == Name(type, number)) return static_cast<TSrcDest>(number);
  return SC_NONE;
}

}  // namespace zmx
