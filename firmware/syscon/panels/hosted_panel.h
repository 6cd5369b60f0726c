// The core's model of a hosted panel, which has no logic of its own: what its buttons mean, what has been
// selected with them, and what they show. It belongs to the thread of the protocol that it is lent to.
//
// Numbers count from 0 and are those of the panel's name table; they are remapped on the way to the core. A
// panel's file may hold any number, and a button with one out of range does nothing and shows nothing.
#pragma once

#include <bit>
#include <optional>
#include <utility>

#include "syscon/config/panel_config_parser.h"
#include "syscon/panels/panel_item.h"
#include "syscon/panels/panel_joystick.h"
#include "syscon/protocol/protocol_manager.h"

namespace zmx {

enum class PanelClass { NONE, KEY, DISPLAY };

class CHostedPanel : Pinned {
 public:
  struct Binding {
    int id = 0;
    int type_code = 0;
    CProtocol* protocol = nullptr;  // Its requests go through this.
    CProtocolManager* manager = nullptr;
    CNameTable* names = nullptr;
  };

  // False, and the panel not built, when anything is missing or the type is not of its class.
  virtual bool InitItems(const Binding& binding, const CPanelConfigParser& config) = 0;
  virtual void Reset();               // Clears every selection; the whole face is then to be sent.
  virtual void Refresh() = 0;         // Works out every legend and lamp.
  void OnKey(u32 key, bool pressed);  // From 1.

  bool built() const { return built_; }
  CNameTable* names() const { return binding_.names; }
  CPanelJoystick& joystick() { return joystick_; }
  CPanelItem& item(u32 button) { return items_[button]; }
  u32 LampIndex(u32 button) const;  // The item whose lamp is sent with this button's legend.

  // True once after a refusal.
  bool TakeCommandRequest() { return std::exchange(command_request_, false); }

  bool RemapXpt(u32 source, u32 dest, TLevel levels);
  TSrcDest CurrentSource(u32 dest, u32 level) const;

 protected:
  static constexpr u32 MAX_MENUS = 30;

  // Which menu a button follows.
  enum Layer : u16 { FIXED, PRIMARY, SECONDARY };

  // The values of a Locks button.
  enum LockKind : u16 { LOCK_SUBPANEL, LOCK_OWN_DEST, LOCK_CORE_DEST, LOCK_PROTECT, LOCK_PANEL };

  // Shifts the numbers of one subpanel's source or destination buttons in one layer.
  struct ScrollWindow {
    s32 offset = 0;
    s32 step = 0;
    s32 minimum = 0;
    s32 maximum = 0;
    bool bounded = false;  // A Scroll Down button gave the maximum.
  };

  struct Subpanel {
    TLevel levels = 0;
    TSrcDest dest = 0;
    bool locked = false;
    TSrcDest preset = 0;
    TSrcDest spare = 0;                                              // The preset that was last cleared.
    std::array<std::array<ScrollWindow, 2>, SECONDARY + 1> windows;  // By layer and name type.
  };

  // A button as the current menus define it.
  struct Button {
    u32 index;
    PanelButtonType type;
    u16 value;
    Layer layer;
    TPanelButtonConfig& definition;
    Subpanel& subpanel;
    CPanelItem& item;

    ScrollWindow& window(NameType of) const { return subpanel.windows[layer][of]; }
    u32 number(NameType of) const { return value + static_cast<u32>(window(of).offset); }
  };

  struct MenuChoice {
    u32 current = 0;
    u32 previous = 0;
  };

  CHostedPanel();
  ~CHostedPanel() = default;

  bool Bind(const Binding& binding);
  virtual void Build(const CPanelConfigParser& config);
  virtual void ButtonPress(const Button& button);

  std::optional<Button> ButtonAt(u32 index);  // Nothing when its subpanel does not exist.
  void Refuse() { command_request_ = true; }
  bool IsEnabled();
  void TogglePreset(const Button& button);
  void StepPreset(const Button& button, u32 first_going_back) const;

  static constexpr TLevel BitOf(u32 level) { return level < 16 ? level_bit(level) : 0; }
  static constexpr int LowestLevel(TLevel levels) { return levels != 0 ? std::countr_zero(levels) : -1; }
  static constexpr TSrcDest CheckedDest(u32 dest) {
    return dest < SC_MAX_DESTS ? static_cast<TSrcDest>(dest) : SC_NONE;
  }

  u32 Count(NameType type) const;
  const char* Name(NameType type, u32 number) const;  // Null beyond the count.
  TSrcDest CurrentSourceOfMask(u32 dest, TLevel levels) const;
  TSrcDest CurrentSourceOfMask(const Subpanel& subpanel) const;
  TLevel LevelsCarrying(u32 source, const Subpanel& subpanel) const;
  bool IsDestLocked(u32 dest) const;
  bool HasOwnLock(u32 dest) const { return dest < SC_MAX_DESTS && own_locks_[dest]; }
  bool LockApplies(const Button& button) const;
  static LockKind LockKindOf(const Button& button);
  bool IsMonitorOutput(u32 dest) const;
  TSrcDest MonitorOf(const Button& button) const;

  Binding binding_;
  bool built_ = false;
  u32 button_count_ = 0;
  std::array<CPanelItem, PANEL_MAX_BUTTONS> items_;
  std::array<TPanelMenuConfig, MAX_MENUS> menus_;
  std::array<Subpanel, PANEL_MAX_SUBPANELS> subpanels_;
  MenuChoice primary_;
  MenuChoice secondary_;
  bool program_mode_ = false;
  bool io_mode_ = false;  // Numbers in place of names.
  std::optional<u32> salvo_button_;
  u32 salvo_time_ = 0;

 private:
  u32 ButtonOfKey(u32 index) const;
  Layer LayerOf(u32 index) const;
  TPanelButtonConfig& Definition(u32 index);

  void SelectMenu(MenuChoice& layer, u32 menu);
  void ResetScrollWindows();
  void AddToScrollWindow(const Button& button);

  bool MaySwitch(const Subpanel& subpanel, u32 dest);
  void TakeSource(const Subpanel& subpanel, u32 source);
  void TakeToMonitor(const Button& button);
  void StepSource(const Button& button);
  void SelectDestination(Subpanel& subpanel, u32 dest);
  void StepDestination(const Button& button);
  void ToggleLock(const Button& button);
  void FireSalvo(const Button& button);
  void PressStored(const Button& button);
  static void ScrollDown(ScrollWindow& window);
  static void ScrollUp(ScrollWindow& window);

  bool command_request_ = false;
  bool panel_lock_ = false;
  std::array<bool, SC_MAX_DESTS> own_locks_{};
  const CRouterRecord* router_ = nullptr;
  CPanelJoystick joystick_;
};

}  // namespace zmx
