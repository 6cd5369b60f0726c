// What a key panel shows.
#include "tests/syscon/panels/panel_rig.h"

namespace zmx::test {
namespace {

// The key stands last on its panel, and the legend is compared without trailing blanks. Leading
// ones count, as in " SRC4ON AIR".
struct Face {
  Key key;
  const char* legend;
  int lamp;  // As sent, with the default colours.
};

// Builds the panel anew for each face, with the pressed keys first and the face's key last, so
// that its number is keys.size(). Selections made for one face are reset before the next, while
// routes and names stay, since they belong to the core. The subpanel starts on destination 1,
// written as 2 in the file, with levels 0 and 3.
void expect_faces(PanelRig& panel, const Keys& pressed, std::initializer_list<Face> faces) {
  for (const Face& face : faces) {
    SCOPED_TRACE(testing::Message() << "type " << face.key.type << ", value " << face.key.value);
    Keys keys = pressed;
    keys.push_back(face.key);
    panel.Build(keys, subpanel(2, 0b1001));
    // The last key is not pressed: its face shows what the others have changed.
    for (size_t n = 1; n <= pressed.size(); ++n) panel.Press({static_cast<int>(n)});
    EXPECT_EQ(panel.Legend(keys.size()), face.legend);
    EXPECT_EQ(panel.Lamp(keys.size()), face.lamp);
  }
}

// Gives destination 1 a different source on each of the two levels that expect_faces selects, and
// destination 2 the same source on both. The lamps tell these apart: source 4, on level 0 alone,
// is expected at 2, source 5, on level 3 alone, at 6, and source 6, once destination 2 is
// selected, at 8. Monitor 1 is destination 10 with source 3 on it; monitor 2 has no destination,
// so its key is blank.
void route_studio(PanelRig& panel) {
  panel.Route(4, 1, 0b0001);
  panel.Route(5, 1, 0b1000);
  panel.Route(6, 2, 0b1001);
  panel.Route(3, 10, 0b0001);
  panel.SetOutputMonitors(10, SC_NONE);
}

TEST(KeyPanel, EachTypeShowsItsLegendAndLamp) {
  on_panel(KEY_PANEL, [](PanelRig& panel) {
    route_studio(panel);
    // Several blank faces lie just past a limit: source 20 of 20, destination 12 of 12, preset
    // level 4 of four. A level set is named after its lowest level, so 0b11000 shows LEV3. Made-up
    // texts count from 1: level 32 is "Level 33", and source 6 on destination 2 reads " DST  3
    // 7".
    expect_faces(panel, {},
                 {{{BUTTON_PANEL_LOCK}, "PANELLOCK", 1},
                  {{BUTTON_LOCKS, 0}, "LOCK SUBPN", 1},
                  {{BUTTON_LOCKS, 1}, "LOCK DEST", 1},
                  {{BUTTON_LOCKS, 2}, "LOCK REMT", 1},
                  {{BUTTON_LOCKS, 3}, "LOCK PROT", 1},
                  {{BUTTON_LAST_MENU}, "Menu 1", 8},
                  {{BUTTON_PRIMARY_MENU, 0, "HOME"}, "HOME", 8},
                  {{BUTTON_SECONDARY_MENU, 4}, "Menu  5", 1},
                  {{BUTTON_PRIMARY_MENU, 30}, "", 0},
                  {{BUTTON_TAKE_SNAPSHOT}, "TAKE SNAP", 1},
                  {{BUTTON_PLAY_SNAPSHOT}, "PLAY SNAP", 1},
                  {{BUTTON_IO_MODE}, "Ip/Op MODE", 1},
                  {{BUTTON_SOURCE, 0}, "SRC0", 4},
                  {{BUTTON_SOURCE, 4, "MINE"}, "MINE", 2},
                  {{BUTTON_SOURCE, 5}, "SRC5", 6},
                  {{.type = BUTTON_SOURCE, .value = 19, .layer = 1}, "SRC19", 4},
                  {{BUTTON_SOURCE, 20}, "", 0},
                  {{.type = BUTTON_SOURCE, .subpanel = 8}, "", 0},
                  {{BUTTON_DESTINATION, 1}, "DST1", 5},
                  {{.type = BUTTON_DESTINATION, .value = 11, .layer = 1}, "DST11", 1},
                  {{BUTTON_DESTINATION, 12}, "", 0},
                  {{BUTTON_LEVEL, 3}, "LEV3", 6},
                  {{BUTTON_LEVEL, 1}, "LEV1", 4},
                  {{BUTTON_LEVEL, 32}, "Level 33", 4},
                  {{BUTTON_LEVEL_SET, 0b11000}, "LEV3", 6},
                  {{BUTTON_SRC_SCROLL_UP}, "#0", 1},
                  {{BUTTON_DST_SCROLL_DOWN}, "#1", 1},
                  {{BUTTON_SOURCE_PAGE}, "#1", 1},
                  {{BUTTON_CURRENT_SOURCE_DISPLAY, 2}, "SRC6", 4},
                  {{BUTTON_CURRENT_SOURCE_DISPLAY, 3}, "", 0},
                  {{BUTTON_CURRENT_DST_SRC_DISPLAY, 0, "ON AIR"}, " SRC4ON AIR", 4},
                  {{BUTTON_CURRENT_DESTINATION_DISPLAY}, "DST1", 4},
                  {{BUTTON_SYSTEM_SALVO, 2}, "SALVO  3", 1},
                  {{BUTTON_STORED_DESTINATION, 1}, "DST1", 5},
                  {{BUTTON_STORED_SOURCE, 5}, "SRC5", 6},
                  {{BUTTON_STORED_PRESET, 5}, "SRC5", 1},
                  {{BUTTON_ENABLE}, "ENAB", 1},
                  {{BUTTON_SOURCE_PRESET, 5}, "SRC5", 1},
                  {{BUTTON_PROGRAM_MODE}, "PROGMODE", 1},
                  {{BUTTON_TAKE}, "TAKE SRC4", 1},
                  {{.type = BUTTON_TAKE_CLEAR, .subpanel = 5}, "TAKE", 1},
                  {{BUTTON_TAKE_LEVEL_PRESET, 3}, " LEV3SRC5", 1},
                  {{BUTTON_TAKE_LEVEL_PRESET, 1}, "LEV1", 1},
                  {{BUTTON_TAKE_LEVEL_PRESET, 4}, "", 0},
                  {{BUTTON_LEVEL_SOURCE, 3}, "SRC5", 2},
                  {{BUTTON_PREVIOUS_DESTINATION}, "PREV DEST", 1},
                  {{BUTTON_NEXT_SOURCE}, "NEXT SRCE", 1},
                  {{BUTTON_NEXT_SOURCE_PRESET}, "NEXT PSRC", 1},
                  {{BUTTON_OUTPUT_MONITOR_1, 3}, "DST3", 5},
                  {{BUTTON_OUTPUT_MONITOR_1, 4}, "DST4", 1},
                  {{BUTTON_OUTPUT_MONITOR_2, 3}, "", 0},
                  {{BUTTON_DEST_SRC_DISPLAY, 2}, " DST  3    7", 1},
                  {{BUTTON_DEST_SRC_DISPLAY, 3}, " DST  4    ---", 1},
                  {{BUTTON_PRESET_CLEAR, 0, "CLEAR"}, "CLEAR", 0}});
  });
}

TEST(KeyPanel, FacesFollowTheSelections) {
  on_panel(KEY_PANEL, [](PanelRig& panel) {
    route_studio(panel);
    // The lock pressed is key 3, yet a fourth key of the same type and value lights too, because
    // the lamp follows the state of the panel and not the key that was pressed.
    expect_faces(panel, {{BUTTON_DESTINATION, 2}, {BUTTON_SOURCE_PRESET, 5}, {BUTTON_LOCKS, 1}},
                 {{{BUTTON_SOURCE, 6}, "SRC6", 8},
                  {{BUTTON_SOURCE_PRESET_DISPLAY, 5}, "SRC5", 7},
                  {{BUTTON_TAKE}, "TAKE SRC6", 6},
                  {{BUTTON_LOCKS, 1}, "LOCK DEST", 6},
                  {{BUTTON_LOCKS, 2}, "LOCK REMT", 1}});
    // In this mode numbers replace names, counted from 1: source 4 is "INPUT 5" and destination 1
    // is "O/PUT 2".
    expect_faces(panel, {{BUTTON_IO_MODE}},
                 {{{BUTTON_CURRENT_DST_SRC_DISPLAY}, "INPUT 5", 4},
                  {{BUTTON_CURRENT_DESTINATION_DISPLAY}, "O/PUT 2", 4},
                  {{BUTTON_TAKE}, "INPUT 5", 1},
                  {{BUTTON_IO_MODE}, "Ip/Op MODE", 8}});
    // With one source key on the layer, a scroll moves by one, so value 1 shows SRC2, and its own
    // legend gives way to the name. Value 5 would become 6, past the scroll key's maximum of 5,
    // and is blank although source 6 exists.
    expect_faces(panel, {{.type = BUTTON_SRC_SCROLL_DOWN, .value = 5, .layer = 1}},
                 {{{.type = BUTTON_SOURCE, .value = 1, .legend = "MINE", .layer = 1}, "SRC2", 4},
                  {{.type = BUTTON_SOURCE, .value = 5, .layer = 1}, "", 0}});
  });
}

TEST(KeyPanel, ASalvoKeyIsLitForASecond) {
  on_panel(KEY_PANEL, [](PanelRig& panel) {
    panel.Build({{BUTTON_SYSTEM_SALVO, 0}, {BUTTON_SYSTEM_SALVO, 1}});
    panel.Press({1});
    // The two readings, at 900 and 1100 ms, enclose the second.
    sleep_ms(900);
    EXPECT_EQ(panel.Lamp(1), 6);
    EXPECT_EQ(panel.Lamp(2), 1);
    sleep_ms(200);
    EXPECT_EQ(panel.Lamp(1), 1);
  });
}

}  // namespace
}  // namespace zmx::test
