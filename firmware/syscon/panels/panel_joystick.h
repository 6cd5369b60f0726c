// Turns the eight contacts of a hosted panel's joystick into takes. A latching contact takes when it closes;
// a momentary one also puts the earlier routes back when it opens. Numbers are the panel's own.
#pragma once

#include "syscon/config/panel_config.h"
#include "syscon/protocol/xpt_table.h"

namespace zmx {

class CHostedPanel;

class CPanelJoystick : Pinned {
 public:
  enum Mode : u32 { UNUSED, MOMENTARY, LATCHING };

  void Init(CHostedPanel* owner);
  void SetMapping(u32 n, u32 mode, TSrcDest source, TSrcDest dest, TLevel levels);

  void SetState(u8 contacts);  // Bit n is set while contact n is closed.
  void Event(u32 n, bool closed);

 private:
  struct Slot : TIntrusiveNode<> {
    u32 mode = UNUSED;
    TSrcDest source = 0;
    TSrcDest dest = 0;
    TLevel levels = 0;
  };

  // The momentary contacts of one destination and level mask.
  struct Group {
    TSrcDest dest = 0;
    TLevel levels = 0;
    u32 released = 0;
    bool saved = false;
    LevelSources sources{};
    TIntrusiveList<Slot> holders;  // The oldest first.
  };

  Group* GroupOf(const Slot& slot);
  void Press(Slot& slot);
  void Release(Slot& slot);
  void Save(Group& group);
  void Restore(const Group& group);
  void Take(TSrcDest source, TSrcDest dest, TLevel levels);

  std::array<Slot, PANEL_MAX_JOYSTICK_MAPPINGS> slots_;
  std::array<Group, PANEL_MAX_JOYSTICK_MAPPINGS> groups_;
  u8 contacts_ = 0;
  CHostedPanel* owner_ = nullptr;
};

}  // namespace zmx
