/*
 * Runs a hosted panel against a real crosspoint table, with a protocol that turns its requests
 * into text instead of sending them. Build writes the keys into a parsed configuration and starts
 * the panel, so it comes before any press or reading of a face. A press goes through the panel to
 * the protocol, which notes the request and carries it out in the table, and the next refresh
 * shows the result. Requests are handed out once: reading them empties the list.
 */
#include "tests/syscon/panels/panel_rig.h"

#include "syscon/panels/panel_pool.h"
#include "tests/support/board.h"
#include "tests/support/kvml.h"

namespace zmx::test {
namespace {

using std::to_string;

// The Send functions return false and do nothing, as there is no peer; only the Receive functions
// matter here.
class RecordingProtocol final : public CProtocol {
 public:
  explicit RecordingProtocol(CXptTable& table) : CProtocol({}), table_(table) {}

  bool ReceiveRouteTake(TSrcDest source, TSrcDest dest, TLevel levels) override {
    std::ostringstream text;
    // The hex format is set after both numbers, so they stay decimal and only the level mask is
    // hexadecimal: levels 2 and 3 read "Lc".
    text << "take " << source << '>' << dest << " L" << std::hex << levels;
    return Note(text.str()) && table_.SetRoute(dest, source, levels, this);
  }
  bool ReceiveLockTake(TSrcDest dest, TDestLock lock) override {
    return Note((lock == DEST_LOCKED ? "lock " : "unlock ") + to_string(dest)) &&
           table_.SetLock(dest, lock, this);
  }
  bool ReceiveSalvo(int salvo) override { return Note("salvo " + to_string(salvo)); }

  // Returns true so that callers can chain the table's change with &&, and the result they return
  // is the table's.
  bool Note(const std::string& request) {
    requests_ += (requests_.empty() ? "" : ", ") + request;
    return true;
  }
  std::string TakeRequests() { return std::exchange(requests_, ""); }

 private:
  void RunProtocol() override {}
  bool SendRouteTake(TSrcDest, TSrcDest, TLevel) override { return false; }
  bool SendRouteUpdate(TSrcDest, TSrcDest, TLevel) override { return false; }
  bool SendInterrogateReply(TSrcDest, TSrcDest, TLevel) override { return false; }
  bool SendLockTake(TSrcDest, TDestLock) override { return false; }
  bool SendLockUpdate(TSrcDest, TDestLock) override { return false; }
  bool SendSalvo(int) override { return false; }

  CXptTable& table_;
  std::string requests_;
};

}  // namespace

// The manager comes before the protocol, which holds a reference to its table: members are built
// in this order and destroyed in reverse.
struct PanelRig::Core {
  CProtocolManager manager;
  RecordingProtocol protocol{manager.table()};
  CRouterRecord router;
  CNameTable names;
  CPanelConfigParser config;
  CHostedKeyPanel key_panel;
  CHostedDisplayPanel display_panel;
};

PanelRig::PanelRig(int type_code) : core_(std::make_unique<Core>()), type_code_(type_code) {
  core_->manager.Init(nullptr, nullptr, nullptr);
  names().Clear();
  names().SetSourceCount(SOURCES);
  names().SetDestCount(DESTS);
  names().SetLevelCount(4);
  // Names go on past the twelve destinations and four levels, so a blank face there is due to the
  // count and not to a missing name.
  for (u32 n = 0; n < SOURCES; ++n) {
    names().SetName(NAME_SOURCE, n, ("SRC" + to_string(n)).c_str());
    names().SetName(NAME_DESTINATION, n, ("DST" + to_string(n)).c_str());
    names().SetName(NAME_LEVEL, n, ("LEV" + to_string(n)).c_str());
  }
}

PanelRig::~PanelRig() = default;

CNameTable& PanelRig::names() { return core_->names; }

CHostedPanel& PanelRig::panel() {
  if (panel_class_of(type_code_) == PanelClass::KEY) return core_->key_panel;
  return core_->display_panel;
}

// Goes straight to the table, so it leaves no request in the text.
void PanelRig::Route(TSrcDest source, TSrcDest dest, TLevel levels) {
  core_->manager.table().SetRoute(dest, source, levels, nullptr);
}

void PanelRig::SetOutputMonitors(TSrcDest first, TSrcDest second) {
  core_->router.map.Clear();
  core_->router.SetOutputMonitor(0, first);
  core_->router.SetOutputMonitor(1, second);
  core_->manager.SetLocalRouter(&core_->router);
}

// The keys are written after the file is read and before InitItems uses the menu. They replace the
// first buttons in order, which gives key n its number. The rig's own subpanel entry stands ahead
// of the file's, so that the file can override it.
void PanelRig::Build(const Keys& keys, const std::string& file) {
  TextStream text("#####\n" + subpanel(1, 1) + "obj Clr(51) { cV = 6 }\n" + file);
  ASSERT_TRUE(core_->config.Read(text, "panel", nullptr));
  auto* button = const_cast<TPanelMenuConfig*>(core_->config.GetMenu(0))->buttons.data();
  for (const Key& key : keys)
    *button++ = {static_cast<PanelButtonType>(key.type),
                 key.value,
                 key.layer,
                 key.subpanel,
                 key.character,
                 ScName(key.text),
                 ScName(key.legend)};
  ASSERT_TRUE(panel().InitItems({1, type_code_, &core_->protocol, &core_->manager, &names()}, core_->config));
  panel().Reset();
}

void PanelRig::Hold(int key) { panel().OnKey(key, true); }

std::string PanelRig::Press(const std::vector<int>& keys) {
  for (const int key : keys) {
    Hold(key);
    panel().OnKey(key, false);
    // Asked after each key, so "refused" falls in its place among the requests.
    if (panel().TakeCommandRequest()) core_->protocol.Note("refused");
  }
  return core_->protocol.TakeRequests();
}

std::string PanelRig::Joystick(u8 contacts) {
  panel().joystick().SetState(contacts);
  return core_->protocol.TakeRequests();
}

// Steps run on one panel without a reset, so each starts from the state the last one left.
// Failures count steps from 0.
void PanelRig::Play(const std::vector<Step>& steps) {
  for (const Step& step : steps)
    EXPECT_EQ(Press(step.keys), step.requests) << "step " << &step - steps.data();
}

CPanelItem& PanelRig::Refreshed(size_t key) {
  panel().Refresh();
  return panel().item(key - 1);
}

std::string PanelRig::Legend(size_t key) {
  CPanelItem& item = Refreshed(key);
  if (item.IsValueShown()) return "#" + to_string(item.TakeValue());
  const std::string legend = item.TakeLegend();
  // For a legend of blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the result is
  // empty.
  return legend.substr(0, legend.find_last_not_of(' ') + 1);
}

bool PanelRig::LegendChanged(size_t key) { return Refreshed(key).IsLegendChanged(); }
int PanelRig::Lamp(size_t key) { return Refreshed(key).TakeLamp(); }

std::string subpanel(int dest, int levels) {
  return "obj Subpanel(1) { defDest = " + to_string(dest) + " defLvl = " + to_string(levels) + " }\n";
}

// Each call has a board and a rig of its own, so nothing passes from one panel type to the next.
void on_panel(int type_code, const std::function<void(PanelRig&)>& test) {
  Board().Run([&] {
    SCOPED_TRACE("panel type " + to_string(type_code));
    PanelRig panel(type_code);
    test(panel);
  });
}

void on_both_classes(const std::function<void(PanelRig&)>& test) {
  for (const int type_code : {KEY_PANEL, DISPLAY_PANEL}) on_panel(type_code, test);
}

}  // namespace zmx::test
