// A hosted panel of keys, each with a legend and a lamp of several colours.
#pragma once

#include "syscon/panels/hosted_panel.h"

namespace zmx {

class CHostedKeyPanel final : public CHostedPanel {
 public:
  static bool HasType(int type_code);

  bool InitItems(const Binding& binding, const CPanelConfigParser& config) override;
  void Refresh() override;

 private:
  // By their numbers in a panel's file, from 0.
  enum Colour : u32 {
    NOT_ROUTED = 0,
    ROUTED = 1,
    NOT_PRESET = 2,
    PRESET = 3,
    NOT_SELECTED = 4,
    SELECTED = 5,
    UNLOCKED = 6,
    LOCKED = 7,
    STATUS = 8,
    READY_TO_TAKE = 10,
    SALVO = 13,
    SALVO_FIRED = 14,
    FUNCTION = 15,
    FUNCTION_ON = 16,
    LEVEL_OFF = 17,
    LEVEL_ON = 18,
    // Comes to 19, one past the highest number, so unnamed ones such as 9 have a slot in the
    // colour table too.
    COLOUR_COUNT,
  };

  // Left at its defaults it is a blank key with lamp code 0, which painters return when there is
  // nothing to show.
  struct Face {
    CPanelItem::Legend legend{};
    u8 lamp = 0;
    std::optional<s32> value{};  // Shown in place of the legend.
  };
  using Painter = Face (CHostedKeyPanel::*)(const Button& button) const;

  void Build(const CPanelConfigParser& config) override;
  void ButtonPress(const Button& button) override;
  void TakePreset(const Button& button);

  // Chooses the painter by the button's type; painters only read the state, and Refresh writes the
  // result to the item.
  Face FaceOf(const Button& button) const;
  Face FunctionFace(const Button& button) const;
  Face LockFace(const Button& button) const;
  Face MenuFace(const Button& button) const;
  Face SourceFace(const Button& button) const;
  Face PresetFace(const Button& button) const;
  Face DestinationFace(const Button& button) const;
  Face MonitorFace(const Button& button) const;
  Face LevelFace(const Button& button) const;
  Face ScrollFace(const Button& button) const;
  Face StatusFace(const Button& button) const;
  Face SalvoFace(const Button& button) const;
  Face StoredFace(const Button& button) const;
  Face TakeFace(const Button& button) const;
  Face TakeLevelFace(const Button& button) const;
  Face LevelSourceFace(const Button& button) const;
  Face DestinationWithSourceFace(const Button& button) const;
  Face RouteNumbersFace(const Button& button) const;

  Face Numbered(const Button& button, NameType type, u8 lamp) const;
  CPanelItem::Legend Label(NameType type, u32 number) const;
  // Gives the lamp code that the panel's file sets for the colour, not the colour's own number.
  u8 Lamp(bool on, Colour lit, Colour unlit) const { return colours_[on ? lit : unlit]; }
  // A source on exactly one level gets that level's fixed lamp code instead of a colour from the
  // file.
  u8 RoutedLamp(u32 source, const Subpanel& subpanel) const;
  u8 TakeLamp(const Subpanel& subpanel) const;

  // Indexed by Colour and filled by Build; all zero until then.
  std::array<u8, COLOUR_COUNT> colours_{};
};

}  // namespace zmx
