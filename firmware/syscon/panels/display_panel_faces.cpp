// What a display panel's displays and lamps show.
#include "syscon/panels/display_panel.h"

namespace zmx {
namespace {

constexpr size_t SHOWN_NAME_LENGTH = 8;
constexpr u32 RESEND_DISPLAYS_MS = 2000;  // After a reset.

}  // namespace

// A display and a button with the same index share one item: the display gives its legend and the
// button its lamp. Nothing is drawn until the panel is built.
void CHostedDisplayPanel::Refresh() {
  if (!built_) return;
  for (u32 index = 0; index < display_count_; ++index) RefreshDisplay(index);
  for (u32 index = 0; index < button_count_; ++index) RefreshButton(index);

  // Once the time has passed, every display is marked changed even if its text is the same, and
  // the flag keeps later refreshes from repeating this.
  if (displays_resent_ || CPlatformServices::GetTicks() - reset_time_ < RESEND_DISPLAYS_MS) return;
  for (u32 index = 0; index < display_count_; ++index) items_[index].MarkChanged();
  displays_resent_ = true;
}

// ---- Displays ----

void CHostedDisplayPanel::RefreshDisplay(u32 index) {
  items_[index].SetLegend(TextOf(displays_[index]).c_str());
}

ScName CHostedDisplayPanel::TextOf(const TPanelDisplay& display) const {
  if (display.text != nullptr) return ScName(display.text);
  // The parameter is a destination here, so this must come before the test against the number of
  // subpanels, which would blank a destination beyond them.
  if (display.mode == SHOW_SOURCE)
    return SourceOn(display.parameter,
                    CurrentSourceOfMask(display.parameter, static_cast<TLevel>(display.levels)), io_mode_);
  if (display.parameter >= subpanels_.size()) return {};

  const Subpanel& subpanel = subpanels_[display.parameter];
  const TCategoryEntry& entry = entries_[display.parameter];
  switch (display.mode) {
    case SHOW_DESTINATION:
      return Shown(NAME_DESTINATION, subpanel.dest, io_mode_ && (subpanel.levels & SC_ALL_LEVELS) != 0);
    case SHOW_PRESET:
      return Shown(NAME_SOURCE, subpanel.preset);
    case SHOW_LEVEL_SOURCE:
      // Here the levels field is a level's number. With 2 it becomes mask 4, and a subpanel on
      // mask 6 leaves 4, so level 2 is read; on mask 3 nothing is left and no source is found.
      return SourceOn(subpanel.dest,
                      CurrentSourceOfMask(subpanel.dest, subpanel.levels & BitOf(display.levels)), false);
    case SHOW_ENTRY:
      return EntryText(entry);
    case SHOW_PRESET_OR_ENTRY:
      // In destination mode even an empty entry shows, so the preset never appears there;
      // otherwise the first character entered replaces it.
      return destination_mode_ || !entry.string.empty() ? EntryText(entry)
                                                        : Shown(NAME_SOURCE, subpanel.preset);
    default:
      return {};
  }
}

ScName CHostedDisplayPanel::Shown(NameType type, u32 number, bool as_number) const {
  const char* const name = Name(type, number);
  if (name == nullptr) return {};
  ScName text(name);
  text.Truncate(SHOWN_NAME_LENGTH);
  // Written numbers count from 1, so source 4 reads 5. A number beyond the count has already
  // returned empty, in this mode too.
  if (as_number) text.Format(type == NAME_SOURCE ? "I/P %d" : "O/P %d", number + 1);
  return text;
}

// What feeds a monitor output is itself a destination, so its name is looked up among the
// destinations.
ScName CHostedDisplayPanel::SourceOn(u32 dest, TSrcDest source, bool as_number) const {
  return Shown(IsMonitorOutput(dest) ? NAME_DESTINATION : NAME_SOURCE, source, as_number);
}

ScName CHostedDisplayPanel::EntryText(const TCategoryEntry& entry) const {
  return not_found_ ? ScName(destination_mode_ ? "Dest???" : "Srce???") : entry.string;
}

// ---- Lamps ----

void CHostedDisplayPanel::RefreshButton(u32 index) {
  Lamp lamp = OFF;
  if (const std::optional<Button> button = ButtonAt(index))
    lamp = button->type == BUTTON_SOURCE ? SourceLamp(*button) : IsLit(*button) ? ON : OFF;
  items_[index].SetLamp(lamp);
}

bool CHostedDisplayPanel::StandsFor(const Button& button, NameType type, u32 number) const {
  const ScrollWindow& window = button.window(type);
  // A scrolled window with a bound ends at its maximum, exclusive; otherwise the count is the end.
  // Value 3 at offset 8 gives 11, which stands under a maximum of 12 but not of 11.
  const u32 limit = window.offset != 0 && window.bounded ? static_cast<u32>(window.maximum) : Count(type);
  return button.number(type) == number && number < limit;
}

CHostedDisplayPanel::Lamp CHostedDisplayPanel::SourceLamp(const Button& button) const {
  const Subpanel& subpanel = button.subpanel;
  const u32 source = button.number(NAME_SOURCE);
  if (!StandsFor(button, NAME_SOURCE, source) || subpanel.dest >= Count(NAME_DESTINATION)) return OFF;
  const TLevel carrying = LevelsCarrying(source, subpanel);
  // Both masks leave out levels that the destination does not allow, so they can be equal. With
  // selected mask 7 and level 2 not allowed, possible is 3: a source on levels 0 and 1 is ON, on
  // level 0 alone PARTLY.
  const TLevel possible = levels_where(
      subpanel.levels, [&](u32 level) { return names()->IsDestLevelAllowed(subpanel.dest, level); });
  return carrying == 0 ? OFF : carrying == possible ? ON : PARTLY;
}

bool CHostedDisplayPanel::IsLit(const Button& button) const {
  const Subpanel& subpanel = button.subpanel;
  switch (button.type) {
    case BUTTON_PANEL_LOCK:
    case BUTTON_LOCKS:
      return LockApplies(button);
    case BUTTON_LAST_MENU:
      return primary_.previous == primary_.current;
    case BUTTON_PRIMARY_MENU:
      return primary_.current == button.value;
    case BUTTON_SECONDARY_MENU:
      return secondary_.current == button.value;
    case BUTTON_IO_MODE:
      return io_mode_;
    case BUTTON_PROGRAM_MODE:
      return program_mode_;
    case BUTTON_DESTINATION_MODE:
      return destination_mode_;
    case BUTTON_ENABLE:
      return button.item.pressed;
    case BUTTON_DESTINATION:
      return StandsFor(button, NAME_DESTINATION, subpanel.dest);
    case BUTTON_LEVEL:
    case BUTTON_LEVEL_SOURCE:
      return (subpanel.levels & BitOf(button.value)) != 0;
    case BUTTON_LEVEL_SET:
      // An empty set gives -1, which the cast makes huge, and BitOf then returns no bit, so the
      // lamp stays off.
      return (subpanel.levels & BitOf(static_cast<u32>(LowestLevel(button.value)))) != 0;
    case BUTTON_SOURCE_PRESET:
    case BUTTON_SOURCE_PRESET_DISPLAY:
      return StandsFor(button, NAME_SOURCE, subpanel.preset);
    case BUTTON_TAKE_LEVEL_PRESET:
      return subpanel.preset != SC_NONE;
    case BUTTON_OUTPUT_MONITOR_1:
    case BUTTON_OUTPUT_MONITOR_2:
      return StandsFor(button, NAME_DESTINATION, CurrentSource(MonitorOf(button), 0));
    default:
      return false;
  }
}

}  // namespace zmx
