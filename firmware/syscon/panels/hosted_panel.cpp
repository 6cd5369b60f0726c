// A panel's definitions and menus, and what it knows of the core's routes.
#include "syscon/panels/hosted_panel.h"

#include <span>

#include "syscon/debug_flags.h"

namespace zmx {
namespace {

// Some types are wired in another order than their buttons are numbered. Later buttons are not affected.
constexpr u8 ORDER_OF_33[] = {0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11};
constexpr u8 ORDER_OF_34[] = {0, 1, 2, 3, 4, 11, 5, 6, 7, 8, 9, 10};
constexpr u8 KEY_ORDER_OF_36[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 9, 12, 13, 10};

// For one panel type: the lamps table takes a button to its lamp's item, the keys table a key to
// its button. An empty table leaves every index as it is.
struct Wiring {
  int type_code;
  std::span<const u8> lamps;
  std::span<const u8> keys;
};

constexpr Wiring WIRINGS[] = {
    {33, ORDER_OF_33, ORDER_OF_33}, {34, ORDER_OF_34, ORDER_OF_34}, {36, {}, KEY_ORDER_OF_36}};

// The member pointer picks the table. For type 34, index 5 gives 11, while 20 lies beyond the
// table and comes back unchanged, as does an index of an unlisted type.
u32 rewired(int type_code, std::span<const u8> Wiring::*order, u32 index) {
  for (const Wiring& wiring : WIRINGS)
    if (wiring.type_code == type_code && index < (wiring.*order).size()) return (wiring.*order)[index];
  return index;
}

}  // namespace

// Not inline, so that the panels' megabytes stay out of the image.
CHostedPanel::CHostedPanel() = default;

u32 CHostedPanel::LampIndex(u32 button) const { return rewired(binding_.type_code, &Wiring::lamps, button); }
u32 CHostedPanel::ButtonOfKey(u32 index) const { return rewired(binding_.type_code, &Wiring::keys, index); }

// Old state is wiped even when the result is false. Every item becomes absent, so a derived panel
// must set up the ones it has afterwards.
bool CHostedPanel::Bind(const Binding& binding) {
  binding_ = binding;
  built_ = command_request_ = false;
  button_count_ = 0;
  router_ = nullptr;
  for (CPanelItem& item : items_) item.Init(CPanelItem::ABSENT);
  return binding.protocol != nullptr && binding.manager != nullptr && binding.names != nullptr;
}

void CHostedPanel::Build(const CPanelConfigParser& config) {
  static constinit const TPanelMenuConfig NO_BUTTONS{};
  router_ = binding_.manager->local_router();
  // A menu that the file lacks is overwritten with an empty one, so no buttons stay from an
  // earlier build.
  for (u32 n = 0; n < menus_.size(); ++n) menus_[n] = config.GetMenu(n) ? *config.GetMenu(n) : NO_BUTTONS;

  for (u32 n = 0; n < subpanels_.size(); ++n) {
    const TSubpanelConfig* const given = config.GetSubpanel(n);
    subpanels_[n].levels = given ? static_cast<TLevel>(given->defLvl) : SC_ALL_LEVELS;
    // The file counts destinations from 1: 5 becomes 4, and 0 wraps round to a huge number that
    // CheckedDest turns into SC_NONE. A subpanel without a definition takes the destination of its
    // own index.
    subpanels_[n].dest = CheckedDest(given ? static_cast<u32>(given->defDest) - 1 : n);
  }

  joystick_.Init(this);
  for (u32 n = 0; const TJoystickMappingConfig* const given = config.GetJoystickMapping(n); ++n)
    joystick_.SetMapping(n, given->jsMode, given->jsSrc, given->jsDest, static_cast<TLevel>(given->jsLevel));
}

// Subpanels keep their levels and destination; locks, presets, modes, menus and scrolling go back
// to the start.
void CHostedPanel::Reset() {
  primary_ = secondary_ = {};
  panel_lock_ = program_mode_ = io_mode_ = false;
  own_locks_.fill(false);
  for (Subpanel& subpanel : subpanels_) {
    subpanel.locked = false;
    subpanel.preset = subpanel.spare = SC_NONE;
  }
  salvo_button_.reset();
  SelectMenu(primary_, 0);

  Refresh();
  for (CPanelItem& item : items_) item.MarkChanged();
}

// ---- Menus ----

CHostedPanel::Layer CHostedPanel::LayerOf(u32 index) const {
  // Menu 0 decides the layer, whichever menu is current; a property beyond SECONDARY counts as
  // FIXED.
  const u16 property = menus_[0].buttons[index].buttonProperty;
  return property <= SECONDARY ? static_cast<Layer>(property) : FIXED;
}

TPanelButtonConfig& CHostedPanel::Definition(u32 index) {
  // Indexed by Layer, so the order must follow that enum. With primary menu 4 chosen, a PRIMARY
  // button is read from menu 4 and a FIXED one from menu 0.
  const u32 menu_of_layer[] = {0, primary_.current, secondary_.current};
  return menus_[menu_of_layer[LayerOf(index)]].buttons[index];
}

std::optional<CHostedPanel::Button> CHostedPanel::ButtonAt(u32 index) {
  TPanelButtonConfig& definition = Definition(index);
  if (definition.sPI >= subpanels_.size()) return std::nullopt;
  return Button{.index = index,
                .type = definition.buttonType,
                .value = definition.buttonValue,
                .layer = LayerOf(index),
                .definition = definition,
                .subpanel = subpanels_[definition.sPI],
                .item = items_[index]};
}

void CHostedPanel::SelectMenu(MenuChoice& layer, u32 menu) {
  // The new choice is made in full before it is assigned, so previous gets the old current menu. A
  // menu out of range changes neither, yet the windows are still rebuilt.
  if (menu < MAX_MENUS) layer = {.current = menu, .previous = layer.current};
  ResetScrollWindows();
  for (u32 index = 0; index < PANEL_MAX_BUTTONS; ++index) {
    const std::optional<Button> button = ButtonAt(index);
    if (button && button->layer != FIXED && button->value < SC_MAX_DESTS) AddToScrollWindow(*button);
  }
}

// The minimum is a placeholder that the buttons' values then lower; with no names the maximum is
// held at 0 rather than -1.
void CHostedPanel::ResetScrollWindows() {
  for (Subpanel& subpanel : subpanels_)
    for (auto& windows : subpanel.windows)
      for (const NameType type : {NAME_SOURCE, NAME_DESTINATION})
        windows[type] = {.minimum = SC_NONE, .maximum = std::max(static_cast<s32>(Count(type)) - 1, s32{0})};
}

void CHostedPanel::AddToScrollWindow(const Button& button) {
  // The step becomes the number of keys and the minimum their lowest value: keys 4 to 7 give 4 and
  // 4.
  const auto add_key = [&](ScrollWindow& window) {
    ++window.step;
    window.minimum = std::min<s32>(window.minimum, button.value);
  };
  // This maximum is exclusive: 12 allows numbers up to 11, and 0 stands for the whole count.
  const auto bound = [&](NameType type) {
    button.window(type).maximum = static_cast<s32>(button.value != 0 ? button.value : Count(type));
    button.window(type).bounded = true;
  };
  ScrollWindow& dests = button.window(NAME_DESTINATION);
  switch (button.type) {
    case BUTTON_SOURCE:
    case BUTTON_SOURCE_PRESET:
      return add_key(button.window(NAME_SOURCE));
    case BUTTON_DESTINATION:
    case BUTTON_OUTPUT_MONITOR_1:
    case BUTTON_OUTPUT_MONITOR_2:
      add_key(dests);
      // For keys placed beyond the last destination the maximum becomes the number of keys so far:
      // with 8 destinations it is 7, and a first key of 16 makes it 1.
      if (dests.maximum < dests.minimum) dests.maximum = dests.step;
      return;
    case BUTTON_SRC_SCROLL_DOWN:
      return bound(NAME_SOURCE);
    case BUTTON_DST_SCROLL_DOWN:
      return bound(NAME_DESTINATION);
    default:
      return;
  }
}

// ---- The core, in the panel's numbers ----

u32 CHostedPanel::Count(NameType type) const {
  if (type == NAME_LEVEL) return names()->GetLevelCount();
  return type == NAME_SOURCE ? names()->GetSourceCount() : names()->GetDestCount();
}

const char* CHostedPanel::Name(NameType type, u32 number) const {
  return number < Count(type) ? names()->GetName(type, number) : nullptr;
}

bool CHostedPanel::RemapXpt(u32 source, u32 dest, TLevel levels) {
  if (source >= SC_MAX_SOURCES || dest >= SC_MAX_DESTS) return false;
  // Only levels that both ends allow are kept: mask 7, with levels 0 and 1 allowed for the
  // destination and 1 and 2 for the source, leaves 2. If none is left, no request goes out.
  const TLevel allowed = levels_where(levels, [&](u32 level) {
    return names()->IsDestLevelAllowed(dest, level) && names()->IsSourceLevelAllowed(source, level);
  });
  if (allowed == 0) return false;

  const TSrcDest core_source = names()->GetRemap(NAME_SOURCE, source);
  const TSrcDest core_dest = names()->GetRemap(NAME_DESTINATION, dest);
  sc_debug_printf(SC_DEBUG_TAKE, "PANEL_XPT: Panel %x DST %d SRC %d L%x remapped to DST %d SRC %d L%x\n",
                  binding_.id, dest + 1, source + 1, allowed, core_dest + 1, core_source + 1, allowed);
  return binding_.protocol->ReceiveRouteTake(core_source, core_dest, allowed);
}

// The destination is mapped to the core's number for the table, and the source found is mapped
// back to the panel's.
TSrcDest CHostedPanel::CurrentSource(u32 dest, u32 level) const {
  const TSrcDest source =
      binding_.manager->table().GetSource(names()->GetRemap(NAME_DESTINATION, dest), level);
  return names()->GetReverseSourceRemap(NAME_SOURCE, source);
}

// The lowest allowed level speaks for the whole mask, though others may carry other sources. Mask
// 6 with level 1 not allowed reads level 2.
TSrcDest CHostedPanel::CurrentSourceOfMask(u32 dest, TLevel levels) const {
  const int level =
      LowestLevel(levels_where(levels, [&](u32 n) { return names()->IsDestLevelAllowed(dest, n); }));
  return level < 0 ? SC_NONE : CurrentSource(dest, static_cast<u32>(level));
}

TSrcDest CHostedPanel::CurrentSourceOfMask(const Subpanel& subpanel) const {
  return CurrentSourceOfMask(subpanel.dest, subpanel.levels);
}

TLevel CHostedPanel::LevelsCarrying(u32 source, const Subpanel& subpanel) const {
  if (source >= SC_MAX_SOURCES) return 0;
  return levels_where(subpanel.levels, [&](u32 level) {
    return names()->IsDestLevelAllowed(subpanel.dest, level) && CurrentSource(subpanel.dest, level) == source;
  });
}

bool CHostedPanel::IsDestLocked(u32 dest) const {
  return binding_.manager->table().GetLock(names()->GetRemap(NAME_DESTINATION, dest)) == DEST_LOCKED;
}

// A Locks button's value is not limited here, so callers must handle kinds past LOCK_PANEL.
CHostedPanel::LockKind CHostedPanel::LockKindOf(const Button& button) {
  return button.type == BUTTON_PANEL_LOCK ? LOCK_PANEL : static_cast<LockKind>(button.value);
}

bool CHostedPanel::LockApplies(const Button& button) const {
  // A panel or subpanel lock covers the narrower kinds, so their buttons show locked as well.
  const bool wider_lock = panel_lock_ || button.subpanel.locked;
  switch (LockKindOf(button)) {
    case LOCK_PANEL:
      return panel_lock_;
    case LOCK_SUBPANEL:
      return wider_lock;
    case LOCK_OWN_DEST:
      return wider_lock || HasOwnLock(button.subpanel.dest);
    case LOCK_CORE_DEST:
      return wider_lock || IsDestLocked(button.subpanel.dest);
    default:
      return false;
  }
}

bool CHostedPanel::IsMonitorOutput(u32 dest) const {
  return router_ != nullptr && dest < SC_MAX_DESTS &&
         router_->IsMonitorOutput(names()->GetRemap(NAME_DESTINATION, dest));
}

TSrcDest CHostedPanel::MonitorOf(const Button& button) const {
  if (router_ == nullptr) return SC_NONE;
  return CheckedDest(router_->GetOutputMonitor(button.type == BUTTON_OUTPUT_MONITOR_1 ? 0 : 1));
}

}  // namespace zmx
