// What the keys do on either class of panel.
#include "tests/syscon/panels/panel_rig.h"

namespace zmx::test {
namespace {

// The panel starts on destination 0 and level 0, and the steps build on each other. Level keys
// toggle: key 3 adds level 1 to give L3, then keys 3 and 4 clear both, and with no level left the
// source key sends nothing. Key 5, with value 0b1101, then gives Lc, so bit 0 of its value does
// not become a level.
TEST(PanelLogic, SourceKeysSwitchTheSelectedDestinationOnTheSelectedLevels) {
  on_both_classes([](PanelRig& panel) {
    panel.Build({{BUTTON_SOURCE, 4},
                 {BUTTON_DESTINATION, 6},
                 {BUTTON_LEVEL, 1},
                 {BUTTON_LEVEL, 0},
                 {BUTTON_LEVEL_SET, 0b1100 + 1},
                 {BUTTON_DEST_SRC_DISPLAY, 9},
                 {BUTTON_SOURCE, PanelRig::SOURCES},
                 {BUTTON_DESTINATION, PanelRig::DESTS},
                 {.type = BUTTON_SOURCE, .value = 2, .subpanel = 3}});
    // Key 8 names a destination out of range, so the selection stays on 9. Key 9 works on subpanel
    // 3, which the file does not set up: it has destination 3 and all four levels. Keys 0 and 81
    // do nothing.
    panel.Play({{{1}, "take 4>0 L1"},
                {{2, 1}, "take 4>6 L1"},
                {{3, 1}, "take 4>6 L3"},
                {{3, 4, 1}, ""},
                {{5, 1}, "take 4>6 Lc"},
                {{6, 1}, "take 4>9 Lc"},
                {{7}, ""},
                {{8, 1}, "take 4>9 Lc"},
                {{9}, "take 2>3 Lf"},
                {{0, 81}, ""}});
  });
}

// The levels sent are those selected and allowed by both masks: 0b1111 & 0b0111 & 0b1110 is 6. For
// source 5 nothing remains, so no request is made. Masks go by the panel's own numbers, 4 and 0,
// while the request carries the remapped ones, 104 and 200. The second press of the lock key
// unlocks, since the first lock was granted.
TEST(PanelLogic, NumbersAreRemappedAndLevelsMasked) {
  on_both_classes([](PanelRig& panel) {
    panel.names().SetRemap(NAME_SOURCE, 4, 104);
    panel.names().SetRemap(NAME_DESTINATION, 0, 200);
    panel.names().SetLevelMask(NAME_DESTINATION, 0, 0b0111);
    panel.names().SetLevelMask(NAME_SOURCE, 4, 0b1110);
    panel.names().SetLevelMask(NAME_SOURCE, 5, 0b1000);
    panel.Build({{BUTTON_SOURCE, 4}, {BUTTON_SOURCE, 5}, {BUTTON_LOCKS, 2}}, subpanel(1, 15));
    panel.Play({{{1}, "take 104>200 L6"}, {{2}, ""}, {{3}, "lock 200"}, {{3}, "unlock 200"}});
  });
}

// Each lock key is pressed once to lock and again to undo, so the order of the steps matters. The
// panel lock also refuses the subpanel's lock key, and the subpanel lock refuses the keys that
// choose or step the destination. The destination lock of key 6 stays within the panel, for no
// "lock" request appears; it refuses the take on destination 0 but lets key 2 move to 5, where the
// take succeeds.
TEST(PanelLogic, EachLockRefusesWhatItGuardsAndCanBeUndone) {
  on_both_classes([](PanelRig& panel) {
    panel.Build({{BUTTON_SOURCE, 1},
                 {BUTTON_DESTINATION, 5},
                 {BUTTON_PANEL_LOCK},
                 {BUTTON_LOCKS, 4},
                 {BUTTON_LOCKS, 0},
                 {BUTTON_LOCKS, 1},
                 {BUTTON_NEXT_DESTINATION},
                 {BUTTON_PREVIOUS_DESTINATION}});
    panel.Play({{{3, 1}, "refused"},
                {{5}, "refused"},
                {{3, 1}, "take 1>0 L1"},
                {{4, 1}, "refused"},
                {{4, 1}, "take 1>0 L1"},
                {{5, 1}, "refused"},
                {{2}, "refused"},
                {{7}, "refused"},
                {{8}, "refused"},
                {{5, 6, 1}, "refused"},
                {{2, 1}, "take 1>5 L1"}});
  });
}

// Hold leaves a key down, so both enable keys are down only after the second call. Until then
// source and salvo keys are refused, while the take key just does nothing and keeps the preset,
// which is why key 6 alone can take source 2 later. The last step presses key 1 again, and its
// release ends the hold.
TEST(PanelLogic, EveryEnableKeyMustBeHeld) {
  on_both_classes([](PanelRig& panel) {
    panel.Build({{BUTTON_ENABLE},
                 {BUTTON_ENABLE},
                 {BUTTON_SOURCE, 1},
                 {BUTTON_SYSTEM_SALVO, 6},
                 {BUTTON_SOURCE_PRESET, 2},
                 {BUTTON_TAKE}});
    panel.Hold(1);
    panel.Play({{{3}, "refused"}, {{4}, "refused"}, {{5, 6}, ""}});
    panel.Hold(2);
    panel.Play({{{3}, "take 1>0 L1"}, {{4}, "salvo 6"}, {{6}, "take 2>0 L1"}, {{1, 3}, "refused"}});
  });
}

// The second menu gives key 1 source 11 and key 2 source 12, written as 12 and 13 in the file. The
// primary menu key moves layer 1 and the secondary one layer 2, while the keys on layer 0 keep
// working in either menu.
TEST(PanelLogic, KeysFollowTheMenuOfTheirLayer) {
  on_both_classes([](PanelRig& panel) {
    panel.Build(
        {{.type = BUTTON_SOURCE, .value = 1, .layer = 1},
         {.type = BUTTON_SOURCE, .value = 2, .layer = 2},
         {BUTTON_PRIMARY_MENU, 1},
         {BUTTON_SECONDARY_MENU, 1},
         {BUTTON_LAST_MENU},
         {BUTTON_PRIMARY_MENU, 30}},
        R"(obj Menu(2) { obj Btn(1) { bT = "Source" bV = 12 } obj Btn(2) { bT = "Source" bV = 13 } })");
    // Key 5 does nothing while there is no earlier menu, then switches layer 1 between its two
    // latest menus. Menu 30 does not exist, so key 6 leaves the current one in place.
    panel.Play({{{5, 1, 2}, "take 1>0 L1, take 2>0 L1"},
                {{3, 1, 2}, "take 11>0 L1, take 2>0 L1"},
                {{4, 5, 1, 2}, "take 1>0 L1, take 12>0 L1"},
                {{5, 6, 1}, "take 11>0 L1"}});
  });
}

// Two source keys make a step of 2, one destination key a step of 1. Scrolling up stops at 0;
// scrolling down goes back to 0 on reaching the key's maximum. With a maximum of 6 the offset goes
// 2, 4, 0, so key 2, of value 1, takes source 1 again. Choosing a menu also clears the offset, as
// the last step shows.
TEST(PanelLogic, ScrollingMovesByTheNumberOfKeysAndWrapsAtTheMaximum) {
  on_both_classes([](PanelRig& panel) {
    Keys keys = {{BUTTON_SOURCE, 0},     {BUTTON_SOURCE, 1},      {BUTTON_SRC_SCROLL_DOWN, 6},
                 {BUTTON_SRC_SCROLL_UP}, {BUTTON_DESTINATION, 0}, {BUTTON_DST_SCROLL_DOWN, 3},
                 {BUTTON_DST_SCROLL_UP}, {BUTTON_PRIMARY_MENU, 0}};
    for (Key& key : keys) key.layer = 1;
    panel.Build(keys);
    panel.Play({{{3, 2}, "take 3>0 L1"},
                {{3, 2}, "take 5>0 L1"},
                {{4, 2}, "take 3>0 L1"},
                {{4, 4, 2}, "take 1>0 L1"},
                {{3, 3, 3, 2}, "take 1>0 L1"},
                {{6, 6, 5, 1}, "take 0>2 L1"},
                {{7, 5, 1}, "take 0>1 L1"},
                {{6, 6, 5, 1}, "take 0>0 L1"},
                {{3, 8, 1}, "take 0>0 L1"}});
  });
}

// A value of 0 means no bound: destinations wrap from 0 to 11 and presets from 0 to 19. Otherwise
// the value counts from 1 and stops the step there: a next key with 3 halts at index 2, a previous
// key with 2 at index 1. Source keys step from the source now on the destination and stop at both
// ends, so key 6 sends nothing at 0, nor key 7 at 19.
TEST(PanelLogic, SteppingWrapsOnlyWithoutABound) {
  on_both_classes([](PanelRig& panel) {
    panel.Build({{BUTTON_SOURCE, 0},
                 {BUTTON_PREVIOUS_DESTINATION, 0},
                 {BUTTON_NEXT_DESTINATION, 0},
                 {BUTTON_PREVIOUS_DESTINATION, 2},
                 {BUTTON_NEXT_DESTINATION, 3},
                 {BUTTON_PREVIOUS_SOURCE},
                 {BUTTON_NEXT_SOURCE},
                 {BUTTON_PREV_SOURCE_PRESET, 0},
                 {BUTTON_NEXT_SOURCE_PRESET, 0},
                 {BUTTON_PREV_SOURCE_PRESET, 2},
                 {BUTTON_NEXT_SOURCE_PRESET, 3},
                 {BUTTON_TAKE}});
    panel.Play({{{2, 1}, "take 0>11 L1"},
                {{3, 1}, "take 0>0 L1"},
                {{5, 5, 5, 1}, "take 0>2 L1"},
                {{4, 4, 1}, "take 0>1 L1"},
                {{6}, ""},
                {{7, 7, 6}, "take 1>1 L1, take 2>1 L1, take 1>1 L1"},
                {{9, 12}, "take 0>1 L1"},
                {{8, 12, 7}, "take 19>1 L1"},
                {{9, 11, 11, 11, 12}, "take 2>1 L1"},
                {{10, 10, 12}, "take 1>1 L1"}});
  });
}

// A take keeps the preset, so the next press of key 1 switches it off and key 2 has nothing to
// take. Key 4 takes and clears, hence the silence of key 2 after it. Key 3 uses its own level, 2,
// sent as mask L4, though only levels 0 and 1 are selected.
TEST(PanelLogic, PresetsAreTakenOnAllLevelsOrOne) {
  on_both_classes([](PanelRig& panel) {
    panel.Build({{BUTTON_SOURCE_PRESET, 7},
                 {BUTTON_TAKE},
                 {BUTTON_TAKE_LEVEL_PRESET, 2},
                 {BUTTON_TAKE_CLEAR},
                 {BUTTON_LOCKS, 1}},
                subpanel(3, 3));
    panel.Play({{{2}, ""},
                {{1, 2, 3}, "take 7>2 L3, take 7>2 L4"},
                {{1, 2}, ""},
                {{1, 4, 2}, "take 7>2 L3"},
                {{1, 5, 2}, "refused"}});
  });
}

// Program mode lasts for one store: key 2 receives preset 9 without taking it, and in the next
// step takes it without another press of key 1. Likewise key 4 stores destination 5, and returns
// there after key 5 has moved on to 6.
TEST(PanelLogic, ProgramModeStoresTheSelectionInAKey) {
  on_both_classes([](PanelRig& panel) {
    panel.Build({{BUTTON_PROGRAM_MODE},
                 {BUTTON_STORED_SOURCE, 1},
                 {BUTTON_STORED_PRESET, 9},
                 {BUTTON_STORED_DESTINATION, 4},
                 {BUTTON_NEXT_DESTINATION}});
    panel.Play({{{2}, "take 1>0 L1"},
                {{3, 1, 2}, ""},
                {{4, 2}, "take 9>4 L1"},
                {{5, 1, 4, 5, 4, 2}, "take 9>5 L1"}});
  });
}

// A monitor key's value is the source, and the destination comes from the router's map.
TEST(PanelLogic, MonitorKeysNeedTheRoutersMap) {
  on_both_classes([](PanelRig& panel) {
    const Keys keys = {{BUTTON_OUTPUT_MONITOR_1, 3}, {BUTTON_OUTPUT_MONITOR_2, 4}};
    panel.Build(keys);
    panel.Play({{{1}, "refused"}});
    panel.SetOutputMonitors(10, 11);
    panel.Build(keys);
    panel.Play({{{1, 2}, "take 3>10 L1, take 4>11 L1"}});
  });
}

// Subpanel 0 starts on destination 4999, far past the last, and the other two subpanel numbers do
// not exist. So even the small values, which are valid sources, must not lead to a take. Fifteen
// keys come from three subpanels with five values each.
TEST(PanelLogic, NumbersOutOfRangeInAFileSwitchNothing) {
  on_both_classes([](PanelRig& panel) {
    panel.SetOutputMonitors(SC_NONE, SC_NONE);
    for (u16 type = 0; type <= BUTTON_DEST_SRC_DISPLAY; ++type) {
      if (type == BUTTON_SYSTEM_SALVO) continue;  // The core checks that number.
      SCOPED_TRACE(type);
      Keys keys;
      for (const u32 subpanel : {0u, 8u, ~0u})
        for (const u16 value : {0, 1, 2, 40, 65535})
          keys.push_back({.type = type, .value = value, .subpanel = subpanel, .layer = u16(value % 3)});
      panel.Build(keys, subpanel(5000, 255));
      for (int key = 1; key <= 15; ++key) {
        // These choose a destination that exists, but none of them takes.
        EXPECT_THAT(panel.Press({key}), testing::Not(testing::HasSubstr("take")));
        // Only drawn, to run the face code with the same numbers; the colour does not matter.
        panel.Lamp(key);
      }
    }
  });
}

// Contact n is bit n - 1 of the state given to Joystick. Sources and destinations count from 1 in
// the file, but the levels are a mask.
std::string contact(int number, int mode, int source, int dest, int levels) {
  using std::to_string;
  return "obj jsMapping(" + to_string(number) + ") { jsMode = " + to_string(mode) +
         " jsSrc = " + to_string(source + 1) + " jsDest = " + to_string(dest + 1) +
         " jsLevel = " + to_string(levels) + " }\n";
}

// Destination 5 starts with a different source on each level, so putting it back needs two
// requests, 8 on L1 and 9 on L2. The panel is locked first, and the contacts work all the same.
TEST(PanelJoystick, PutsBackEachLevelWhenTheLastContactOpens) {
  on_panel(KEY_PANEL, [](PanelRig& panel) {
    panel.Route(8, 5, 0b01);
    panel.Route(9, 5, 0b10);
    panel.Build({{BUTTON_PANEL_LOCK}}, contact(1, 1, 1, 5, 3) + contact(2, 1, 2, 5, 3) +
                                           contact(3, 2, 3, 6, 1) + contact(4, 2, 4, 6, 8));
    panel.Press({1});
    // Each entry is the whole state of the contacts. An unchanged state asks for nothing. When
    // contact 2 opens, contact 1, still closed, takes again; when contact 1 opens under contact 2,
    // nothing changes.
    const std::pair<u8, const char*> moves[] = {
        {0b0001, "take 1>5 L3"},
        {0b0001, ""},
        {0b0011, "take 2>5 L3"},
        {0b0001, "take 1>5 L3"},
        {0b0011, "take 2>5 L3"},
        {0b0010, ""},
        {0b0000, "take 8>5 L1, take 9>5 L2"},
        {0b0100, "take 3>6 L1"},
        {0b1000, ""},
    };
    for (const auto& [contacts, requests] : moves) EXPECT_EQ(panel.Joystick(contacts), requests) << +contacts;
  });
}

// Source 8 is saved by the first press and put back by the first release. After a pause of 400 ms
// the next press keeps that saved source, although the table shows 1; after 600 ms it saves what
// the table shows, so the release brings back 1.
TEST(PanelJoystick, AQuickSecondPressDoesNotSaveItsOwnSource) {
  on_panel(KEY_PANEL, [](PanelRig& panel) {
    panel.Route(8, 5, 1);
    panel.Build({}, contact(1, 1, 1, 5, 1));
    panel.Joystick(1);
    panel.Joystick(0);
    for (const auto& [pause_ms, restored] : {std::pair{400, "take 8>5 L1"}, {600, "take 1>5 L1"}}) {
      panel.Route(1, 5, 1);  // The router has not yet tallied the route that was put back.
      sleep_ms(pause_ms);
      // This press makes a request too; reading it here leaves only the restoring one for the
      // release.
      panel.Joystick(1);
      EXPECT_EQ(panel.Joystick(0), restored);
    }
  });
}

}  // namespace
}  // namespace zmx::test
