// What the buttons do that both classes of panel have.
#include "syscon/panels/hosted_panel.h"

namespace zmx {
namespace {

void toggle(bool& flag) { flag = !flag; }

// A stepping button's value is its last stop, from 1. With 0 it goes round all `count`.
TSrcDest step_forward(TSrcDest from, u16 stop, u32 count) {
  // A stop of 5 gives a limit of 4: 3 goes to 4, and 4 stays. Without a stop, a count of 10 gives
  // 9, and 9 goes to 0.
  const u32 limit = stop != 0 ? std::min<u32>(stop, SC_MAX_DESTS) - 1 : count != 0 ? count - 1 : 1;
  if (from < limit) return static_cast<TSrcDest>(from + 1);
  return stop != 0 ? from : 0;
}

TSrcDest step_back(TSrcDest from, u16 stop, u32 count) {
  // The subtraction is done in int, so a stop of 0 gives -1, which max raises to 0. A stop of 3
  // holds at 2.
  if (from > std::max(stop - 1, 0)) return static_cast<TSrcDest>(from - 1);
  return stop != 0 || count == 0 ? from : static_cast<TSrcDest>(count - 1);
}

}  // namespace

void CHostedPanel::OnKey(u32 key, bool pressed) {
  // Keys count from 1, so 0 has to be dropped before the subtraction below wraps it.
  if (!built_ || key < 1 || key > button_count_) return;
  const u32 index = ButtonOfKey(key - 1);
  // Recorded for releases too, and before the panel lock is looked at, since IsEnabled reads it to
  // see which enable buttons are held.
  items_[index].pressed = pressed;
  const std::optional<Button> button = ButtonAt(index);
  if (!pressed || !button) return;

  const bool is_lock = button->type == BUTTON_PANEL_LOCK || button->type == BUTTON_LOCKS;
  // Without this exception a locked panel could not be unlocked from its own keys. Locks of other
  // kinds stay refused.
  const bool undoes_panel_lock = is_lock && LockKindOf(*button) == LOCK_PANEL;
  panel_lock_ && !undoes_panel_lock ? Refuse() : ButtonPress(*button);
}

void CHostedPanel::ButtonPress(const Button& button) {
  Subpanel& subpanel = button.subpanel;
  switch (button.type) {
    case BUTTON_PANEL_LOCK:
    case BUTTON_LOCKS:
      return ToggleLock(button);
    case BUTTON_LAST_MENU:
      return SelectMenu(primary_, primary_.previous);
    case BUTTON_PRIMARY_MENU:
      return SelectMenu(primary_, button.value);
    case BUTTON_SECONDARY_MENU:
      return SelectMenu(secondary_, button.value);
    case BUTTON_IO_MODE:
      return toggle(io_mode_);
    case BUTTON_PROGRAM_MODE:
      return toggle(program_mode_);
    case BUTTON_SOURCE:
      return TakeSource(subpanel, button.number(NAME_SOURCE));
    case BUTTON_DESTINATION:
    case BUTTON_DESTINATION_WITH_SOURCE:
      return SelectDestination(subpanel, button.number(NAME_DESTINATION));
    case BUTTON_DEST_SRC_DISPLAY:
      return SelectDestination(subpanel, button.value);
    case BUTTON_LEVEL:
    case BUTTON_LEVEL_SOURCE:
      subpanel.levels ^= BitOf(button.value);
      return;
    case BUTTON_LEVEL_SET:
      // The value is a mask plus one, which leaves 0 for no mask: 6 gives mask 5 and flips bits 0
      // and 2.
      if (button.value != 0) subpanel.levels ^= static_cast<TLevel>(button.value - 1);
      return;
    case BUTTON_SRC_SCROLL_UP:
      return ScrollUp(button.window(NAME_SOURCE));
    case BUTTON_DST_SCROLL_UP:
      return ScrollUp(button.window(NAME_DESTINATION));
    case BUTTON_SRC_SCROLL_DOWN:
      return ScrollDown(button.window(NAME_SOURCE));
    case BUTTON_DST_SCROLL_DOWN:
      return ScrollDown(button.window(NAME_DESTINATION));
    case BUTTON_SYSTEM_SALVO:
      return FireSalvo(button);
    case BUTTON_STORED_DESTINATION:
    case BUTTON_STORED_SOURCE:
    case BUTTON_STORED_PRESET:
      return PressStored(button);
    case BUTTON_PREVIOUS_DESTINATION:
    case BUTTON_NEXT_DESTINATION:
      return StepDestination(button);
    case BUTTON_PREVIOUS_SOURCE:
    case BUTTON_NEXT_SOURCE:
      return StepSource(button);
    case BUTTON_OUTPUT_MONITOR_1:
    case BUTTON_OUTPUT_MONITOR_2:
      return TakeToMonitor(button);
    default:
      return;
  }
}

// ---- Takes ----

bool CHostedPanel::IsEnabled() {
  // All the enable buttons must be held at once, and a panel that has none counts as enabled.
  for (u32 index = 0; index < button_count_; ++index)
    if (Definition(index).buttonType == BUTTON_ENABLE && !items_[index].pressed) return false;
  return true;
}

bool CHostedPanel::MaySwitch(const Subpanel& subpanel, u32 dest) {
  const bool allowed = !subpanel.locked && IsEnabled() && !HasOwnLock(dest);
  // Refuses here, so that callers just drop the take and need not refuse a second time.
  if (!allowed) Refuse();
  return allowed;
}

void CHostedPanel::TakeSource(const Subpanel& subpanel, u32 source) {
  // Permission is asked first, so a locked subpanel refuses even a source out of range. Once
  // permitted, such a source is dropped silently.
  if (MaySwitch(subpanel, subpanel.dest) && source < Count(NAME_SOURCE))
    RemapXpt(source, subpanel.dest, subpanel.levels);
}

// A monitor's "source" is the destination that it shows.
void CHostedPanel::TakeToMonitor(const Button& button) {
  if (router_ == nullptr) return Refuse();
  const TSrcDest monitor = MonitorOf(button);
  const u32 shown = button.number(NAME_DESTINATION);
  // The lock that counts is the monitor's, not that of the destination shown. SC_NONE is tested
  // first, so a button without a monitor does nothing and refuses nothing.
  if (monitor != SC_NONE && MaySwitch(button.subpanel, monitor) && shown < Count(NAME_DESTINATION))
    RemapXpt(shown, monitor, button.subpanel.levels);
}

void CHostedPanel::StepSource(const Button& button) {
  const u32 current = CurrentSourceOfMask(button.subpanel);
  const u32 next = button.type == BUTTON_NEXT_SOURCE ? current + 1 : current - 1;
  // A step back from 0 wraps to the largest u32, and a step on from the last source reaches the
  // count. The larger number fails the test in both cases, so the ends do not join.
  if (std::max(current, next) < Count(NAME_SOURCE))
    TakeSource(button.subpanel, next + static_cast<u32>(button.window(NAME_SOURCE).offset));
}

void CHostedPanel::FireSalvo(const Button& button) {
  if (!IsEnabled()) return Refuse();
  // A salvo that is not accepted leaves the button and time of the one before in place.
  if (!binding_.protocol->ReceiveSalvo(button.value)) return;
  salvo_button_ = button.index;
  salvo_time_ = CPlatformServices::GetTicks();
}

void CHostedPanel::ToggleLock(const Button& button) {
  const TSrcDest dest = button.subpanel.dest;
  switch (LockKindOf(button)) {
    case LOCK_PANEL:
      return toggle(panel_lock_);
    case LOCK_SUBPANEL:
      return toggle(button.subpanel.locked);
    case LOCK_OWN_DEST:
      if (dest < SC_MAX_DESTS) toggle(own_locks_[dest]);
      return;
    case LOCK_CORE_DEST:
      // Nothing is flipped here: the request asks for the opposite of what IsDestLocked gives,
      // under the remapped number, and the key is refused if the protocol rejects it.
      if (!binding_.protocol->ReceiveLockTake(names()->GetRemap(NAME_DESTINATION, dest),
                                              IsDestLocked(dest) ? DEST_UNLOCKED : DEST_LOCKED))
        Refuse();
      return;
    default:
      return;
  }
}

// ---- Selections ----

void CHostedPanel::SelectDestination(Subpanel& subpanel, u32 dest) {
  if (subpanel.locked) return Refuse();
  if (dest < Count(NAME_DESTINATION)) subpanel.dest = static_cast<TSrcDest>(dest);
}

void CHostedPanel::StepDestination(const Button& button) {
  Subpanel& subpanel = button.subpanel;
  if (subpanel.locked) return Refuse();
  if (subpanel.dest == SC_NONE) return;
  const auto step = button.type == BUTTON_NEXT_DESTINATION ? step_forward : step_back;
  subpanel.dest = step(subpanel.dest, button.value, Count(NAME_DESTINATION));
}

void CHostedPanel::TogglePreset(const Button& button) {
  const u32 source = button.number(NAME_SOURCE);
  TSrcDest& preset = button.subpanel.preset;
  if (source < Count(NAME_SOURCE)) preset = preset == source ? SC_NONE : static_cast<TSrcDest>(source);
}

// The method can be const because the preset changes through the button's reference to its
// subpanel. With no preset yet, a step forward starts at 0 and one back where the caller says, if
// that is below SC_MAX_SOURCES.
void CHostedPanel::StepPreset(const Button& button, u32 first_going_back) const {
  const bool forward = button.type == BUTTON_NEXT_SOURCE_PRESET;
  TSrcDest& preset = button.subpanel.preset;
  if (preset != SC_NONE) {
    preset = (forward ? step_forward : step_back)(preset, button.value, Count(NAME_SOURCE));
  } else if (forward) {
    preset = 0;
  } else if (first_going_back < SC_MAX_SOURCES) {
    preset = static_cast<TSrcDest>(first_going_back);
  }
}

void CHostedPanel::PressStored(const Button& button) {
  Subpanel& subpanel = button.subpanel;
  // Program mode ends with this one press, even when the selection is out of range and nothing
  // gets stored.
  if (std::exchange(program_mode_, false)) {
    const TSrcDest selected = button.type == BUTTON_STORED_DESTINATION ? subpanel.dest : subpanel.preset;
    if (selected < SC_MAX_DESTS) button.definition.buttonValue = selected;
  } else if (button.type == BUTTON_STORED_DESTINATION) {
    SelectDestination(subpanel, button.value);
  } else if (button.type == BUTTON_STORED_SOURCE) {
    TakeSource(subpanel, button.value);
  } else {
    subpanel.preset = button.value;
  }
}

// A fixed button's window has no step, so it stays where it is.
void CHostedPanel::ScrollDown(ScrollWindow& window) {
  const s32 next = window.offset + window.step;
  // With a minimum of 0, a maximum of 20 and a step of 8, the offset goes 0, 8, 16 and then back
  // to 0.
  window.offset = next < window.maximum - window.minimum ? next : 0;
}

void CHostedPanel::ScrollUp(ScrollWindow& window) {
  // Unlike scrolling down, this does not go round: 5 less a step of 8 stops at 0.
  window.offset = std::max(window.offset - window.step, s32{0});
}

}  // namespace zmx
