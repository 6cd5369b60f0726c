/*
 * Compares each new set of contacts with the last and turns the differences into events. A
 * latching contact takes its route at once, while momentary ones work through a group that shares
 * a destination and levels. The group saves the routes when its first contact closes, follows the
 * newest contact still held, and puts the routes back when the last one opens. Mappings are set
 * after Init, which clears them.
 */
#include "syscon/panels/panel_joystick.h"

#include "syscon/panels/hosted_panel.h"

namespace zmx {
namespace {

constexpr TLevel JOYSTICK_LEVELS = 7;  // A mapping with any other level takes nothing.

// For so long after a release, the table may still show the contact's own source.
constexpr u32 TALLY_MS = 500;

}  // namespace

void CPanelJoystick::Init(CHostedPanel* owner) {
  owner_ = owner;
  contacts_ = 0;
  for (Group& group : groups_) {
    group.holders.Init();
    // SC_NONE marks a free group, which is what SetMapping searches for.
    group.dest = SC_NONE;
    group.levels = 0;
    group.saved = false;
  }
  for (Slot& slot : slots_) slot.mode = UNUSED;
}

void CPanelJoystick::SetMapping(u32 n, u32 mode, TSrcDest source, TSrcDest dest, TLevel levels) {
  if (n >= slots_.size() || dest == SC_NONE) return;
  Slot& slot = slots_[n];
  slot.mode = mode;
  slot.source = source;
  slot.dest = dest;
  slot.levels = levels;
  if (mode != MOMENTARY || GroupOf(slot) != nullptr) return;

  const auto free = std::ranges::find(groups_, SC_NONE, &Group::dest);
  if (free == groups_.end()) return;
  free->dest = dest;
  free->levels = levels;
}

void CPanelJoystick::SetState(u8 contacts) {
  if (owner_ == nullptr) return;
  // From 5 to 6, bits 0 and 1 differ: contact 0 opens, then contact 1 closes, and contact 2 gets
  // no event.
  for (u32 n = 0; n < slots_.size(); ++n)
    if (((contacts ^ contacts_) >> n & 1) != 0) Event(n, (contacts >> n & 1) != 0);
  contacts_ = contacts;
}

void CPanelJoystick::Event(u32 n, bool closed) {
  if (n >= slots_.size()) return;
  Slot& slot = slots_[n];
  if (slot.mode == LATCHING && closed) Take(slot.source, slot.dest, slot.levels);
  if (slot.mode == MOMENTARY) closed ? Press(slot) : Release(slot);
}

CPanelJoystick::Group* CPanelJoystick::GroupOf(const Slot& slot) {
  for (Group& group : groups_)
    if (group.dest == slot.dest && group.levels == slot.levels) return &group;
  return nullptr;
}

void CPanelJoystick::Press(Slot& slot) {
  Group* const group = GroupOf(slot);
  if (group == nullptr || slot.IsListed()) return;
  if (!group->holders.NotEmpty()) Save(*group);
  group->holders.AddTail(&slot);
  Take(slot.source, slot.dest, slot.levels);
}

void CPanelJoystick::Release(Slot& slot) {
  Group* const group = GroupOf(slot);
  if (group == nullptr || !group->holders.Contains(&slot)) return;
  const bool was_newest = group->holders.GetTail() == &slot;
  group->holders.Remove(&slot);
  // Opening an older contact changes no route, as the newest one still holds it.
  if (!was_newest) return;

  const Slot* const newest = group->holders.GetTail();
  newest != nullptr ? Take(newest->source, newest->dest, newest->levels) : Restore(*group);
  group->released = CPlatformServices::GetTicks();
}

void CPanelJoystick::Save(Group& group) {
  // A press 400 ms after the release keeps the sources saved earlier, and one after 500 ms reads
  // them afresh.
  if (group.saved && CPlatformServices::GetTicks() - group.released < TALLY_MS) return;
  for (u32 level = 0; level < SC_MAX_LEVELS; ++level)
    group.sources[level] =
        has_level(group.levels, level) ? owner_->CurrentSource(group.dest, level) : SC_NONE;
  group.saved = true;
}

// One take for each source.
void CPanelJoystick::Restore(const Group& group) {
  // With levels 7 and saved sources 4, 9 and 4, this takes 4 on mask 5 and then 9 on mask 2. Each
  // pass clears at least the lowest bit left, so the loop ends.
  for (TLevel left = group.levels & SC_ALL_LEVELS; left != 0;) {
    const TSrcDest source = group.sources[static_cast<size_t>(std::countr_zero(left))];
    const TLevel same = levels_where(left, [&](u32 level) { return group.sources[level] == source; });
    Take(source, group.dest, same);
    left ^= same;
  }
}

void CPanelJoystick::Take(TSrcDest source, TSrcDest dest, TLevel levels) {
  if (levels <= JOYSTICK_LEVELS) owner_->RemapXpt(source, dest, levels);
}

}  // namespace zmx
