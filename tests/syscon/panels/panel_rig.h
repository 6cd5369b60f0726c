// A hosted panel on a core of its own, without a line: the test presses its keys, reads its faces, and sees
// what it asks of the core. Every request is granted at once.
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/timeout.h"
#include "syscon/config/panel_config.h"
#include "syscon/panels/hosted_panel.h"

namespace zmx::test {

inline constexpr int KEY_PANEL = 24;
inline constexpr int DISPLAY_PANEL = 30;

// A button of the first menu. It is not given as text, since a file cannot name every type.
struct Key {
  u16 type = BUTTON_NONE;
  u16 value = 0;
  const char* legend = "";
  u32 subpanel = 0;
  u16 layer = 0;
  const char* text = "";
  char character = 0;
};
using Keys = std::vector<Key>;

// Sources are called SRC0 and so on, destinations DST0, the four levels LEV0. Keys count from 1.
class PanelRig {
 public:
  static constexpr u16 SOURCES = 20;
  static constexpr u16 DESTS = 12;

  struct Step {
    std::vector<int> keys;
    const char* requests;
  };

  explicit PanelRig(int type_code);
  ~PanelRig();

  CHostedPanel& panel();
  CNameTable& names();
  void Route(TSrcDest source, TSrcDest dest, TLevel levels);
  void SetOutputMonitors(TSrcDest first, TSrcDest second);
  void SetTypeCode(int type_code) { type_code_ = type_code; }

  // Brings it on line. Unless the rest of its file says otherwise, it starts on destination 0 and level 0.
  void Build(const Keys& keys, const std::string& file = "");

  // These return the requests, as "take 4>0 L1, lock 3", and "refused" for a key that was.
  std::string Press(const std::vector<int>& keys);
  std::string Joystick(u8 contacts);

  void Hold(int key);
  void Play(const std::vector<Step>& steps);

  // After a refresh. A legend comes without its padding, and a value as "#1".
  std::string Legend(size_t key);
  bool LegendChanged(size_t key);
  int Lamp(size_t key);

 private:
  struct Core;

  CPanelItem& Refreshed(size_t key);

  std::unique_ptr<Core> core_;
  int type_code_;
};

// The first subpanel's part of a file. The destination counts from 1.
std::string subpanel(int dest, int levels);

// These run the test as a thread of the firmware.
void on_panel(int type_code, const std::function<void(PanelRig&)>& test);
void on_both_classes(const std::function<void(PanelRig&)>& test);

}  // namespace zmx::test
