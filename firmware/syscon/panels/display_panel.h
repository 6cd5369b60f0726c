// A hosted panel of lamps and a few text displays. Its operator can spell a name with the buttons, and so
// preset a source or select a destination.
#pragma once

#include "syscon/panels/hosted_panel.h"

namespace zmx {

class CHostedDisplayPanel final : public CHostedPanel {
 public:
  static bool HasType(int type_code);

  bool InitItems(const Binding& binding, const CPanelConfigParser& config) override;
  void Reset() override;
  void Refresh() override;

 private:
  // The parameter is a subpanel, except where it says otherwise.
  enum DisplayMode : s32 {
    SHOW_TEXT,
    SHOW_DESTINATION,
    SHOW_SOURCE,  // Of the destination that the parameter gives, on a mask of levels.
    SHOW_PRESET,
    SHOW_LEVEL_SOURCE,  // On one level, by its number.
    SHOW_ENTRY,
    SHOW_PRESET_OR_ENTRY,
  };

  struct TPanelDisplay {
    DisplayMode mode = SHOW_TEXT;
    u32 parameter = 0;
    u32 levels = 0;
    const char* text = nullptr;
  };

  struct TCategoryEntry {
    ScName string;
    bool active = false;  // Characters are appended, and start no new text.
    bool displayed = false;

    void Clear() {
      string.Clear();
      active = false;
    }
  };

  enum Lamp : u8 { OFF, ON, PARTLY };

  void Build(const CPanelConfigParser& config) override;
  void ApplyFixedLayout();
  void TranslateMode(TPanelDisplay& display) const;

  void ButtonPress(const Button& button) override;
  TCategoryEntry& EntryOf(const Button& button) { return entries_[button.definition.sPI]; }
  void EditEntry(const Button& button);
  void PressTake(const Button& button);
  void TakePreset(const Button& button, u32 dest, TLevel levels);
  void ResolveDestination(const Button& button);
  void PressPresetStep(const Button& button);
  TSrcDest FindName(NameType type, const ScName& string) const;

  void RefreshDisplay(u32 index);
  void RefreshButton(u32 index);
  ScName TextOf(const TPanelDisplay& display) const;
  ScName Shown(NameType type, u32 number, bool as_number = false) const;
  ScName SourceOn(u32 dest, TSrcDest source, bool as_number) const;
  ScName EntryText(const TCategoryEntry& entry) const;
  bool IsLit(const Button& button) const;
  Lamp SourceLamp(const Button& button) const;
  bool StandsFor(const Button& button, NameType type, u32 number) const;

  u32 display_count_ = 0;
  u32 takes_under_displays_ = 0;  // So many of the first buttons switch their display's destination.
  std::array<TPanelDisplay, PANEL_MAX_DISPLAYS> displays_;
  std::array<TCategoryEntry, PANEL_MAX_SUBPANELS> entries_;
  bool destination_mode_ = false;
  bool not_found_ = false;
  u32 reset_time_ = 0;
  bool displays_resent_ = false;
};

}  // namespace zmx
