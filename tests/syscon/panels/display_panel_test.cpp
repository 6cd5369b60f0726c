// A display panel's displays, lamps, and the entry of names.
#include "tests/syscon/panels/panel_rig.h"

namespace zmx::test {
namespace {

// Writes one display object. The destination counts from 1 and the levels are a bit mask, as in a
// real panel file.
std::string display(int number, int type, int dest, int levels = 0) {
  using std::to_string;
  return "obj Display(" + to_string(number) + ") { disType = " + to_string(type) +
         " disDest = " + to_string(dest) + " disLvl = " + to_string(levels) + " }\n";
}

// The keys to press in turn, numbered from 1, then the legend of display 1 and the requests they
// lead to; an empty string means that nothing is requested.
struct Entry {
  std::vector<int> keys;
  const char* shown;
  const char* requests = "";
};

TEST(DisplayPanel, NamesAreComposedAndLookedUp) {
  on_panel(28, [](PanelRig& panel) {
    // These are the key numbers, so their order has to match the list given to Build.
    enum { SRC = 1, DST_OR_1, APPEND, DELETE, TAKE, TAKE_CLEAR, CLEAR, MODE, NEXT, IO };
    panel.Build({{.type = BUTTON_ADD_STRING, .text = "SRC"},
                 {.type = BUTTON_ADD_STRING_OR_CHARACTER, .text = "DST", .character = '1'},
                 {.type = BUTTON_APPEND_STRING, .text = "2345"},
                 {BUTTON_DELETE_LAST_CHARACTER},
                 {BUTTON_TAKE},
                 {BUTTON_TAKE_CLEAR},
                 {BUTTON_PRESET_CLEAR},
                 {BUTTON_DESTINATION_MODE},
                 {BUTTON_NEXT_SOURCE_PRESET},
                 {BUTTON_IO_MODE}},
                display(1, 10, 1) + display(2, 1, 1));
    // Each entry goes on from the state that the one before left, so their order matters. A take
    // ends the entry, which is why the next key starts with "DST" again and not with '1'. Text is
    // cut to ten characters, as in "SRC2345234". Clearing blanks the display but not the position:
    // next goes from 3 to 4. In I/O mode numbers count from 1, so SRC11 takes source 10.
    const Entry entries[] = {
        {{SRC, DST_OR_1}, "SRC1"},
        {{TAKE}, "SRC1", "take 1>0 L1"},
        {{DST_OR_1}, "DST"},
        {{TAKE}, "Srce???"},  // The old preset must not be taken instead.
        {{SRC, APPEND, APPEND, DST_OR_1}, "SRC2345234"},
        {{SRC, APPEND, DELETE, DELETE, DELETE, NEXT}, "SRC3"},
        {{CLEAR}, ""},
        {{NEXT}, "SRC4"},
        {{MODE, TAKE}, "Dest???"},
        {{DST_OR_1, DST_OR_1, DST_OR_1, TAKE}, "SRC4"},
        {{TAKE_CLEAR}, "", "take 4>11 L1"},
        {{IO, SRC, DST_OR_1, DST_OR_1, TAKE}, "SRC11", "take 10>11 L1"},
        {{SRC, APPEND, TAKE}, "Srce???"},
    };
    for (const Entry& entry : entries) {
      // `entry` is a reference into the array, so the difference is its index, which a failure
      // then prints.
      SCOPED_TRACE(&entry - entries);
      EXPECT_EQ(panel.Press(entry.keys), entry.requests);
      EXPECT_EQ(panel.Legend(1), entry.shown);
    }
    EXPECT_EQ(panel.Legend(2), "O/P 12");
  });
}

TEST(DisplayPanel, EachTypeHasItsLayout) {
  struct Layout {
    int code;
    std::string file;
    std::vector<std::string> shown;
  };
  // Display 1 shows level 1 of destination 0, which carries source 5. Destination 5000 does not
  // exist and leaves its display blank.
  const std::string sources = display(1, 0, 1, 2) + display(2, 0, 11, 1) + display(3, 0, 5000, 1);
  const Layout layouts[] = {
      {28, display(1, 3, 1) + display(2, 3, 9), {"A LONG N", ""}},
      {28, display(1, 1, 0) + display(2, 12, 1), {"", ""}},
      {32, sources, {"SRC5", "DST3", ""}},
      {33, sources, {"SRC5", "DST3", ""}},
      {34, "", {"DST0", "A LONG N", "SRC5", "", "", "         -", "--------", "", "----------"}},
      {36, "", {"DST0", "", "A LONG N"}},
  };
  on_panel(DISPLAY_PANEL, [&](PanelRig& panel) {
    panel.names().SetName(NAME_SOURCE, 4, "A LONG NAM");
    // Destination 10 becomes an output monitor. The source 3 routed to it is therefore shown as
    // the destination being watched, "DST3".
    panel.SetOutputMonitors(10, SC_NONE);
    // Destination 0 gets source 4 on levels 0 and 2 and source 5 on level 1, so the legend depends
    // on the level a display looks at.
    panel.Route(4, 0, 0b0101);
    panel.Route(5, 0, 0b0010);
    panel.Route(3, 10, 0b0001);
    for (const Layout& layout : layouts) {
      panel.SetTypeCode(layout.code);
      panel.Build({}, subpanel(1, 3) + layout.file);
      for (size_t n = 0; n < layout.shown.size(); ++n)
        EXPECT_EQ(panel.Legend(n + 1), layout.shown[n]) << "type " << layout.code << ", display " << n;
    }
  });
}

TEST(DisplayPanel, ATakeKeyUnderADisplaySwitchesThatDisplaysDestination) {
  on_panel(33, [](PanelRig& panel) {
    Keys keys(5, {BUTTON_TAKE});
    keys[0] = {BUTTON_SOURCE_PRESET, 7};
    // Key 2 belongs to display 5, so it takes to destination 5 on that display's level mask 2. Key
    // 4 belongs to display 2 and takes to destination 2.
    panel.Build(keys, display(2, 0, 3, 1) + display(5, 0, 6, 2));
    // This type's keys are wired in columns.
    panel.Play({{{1, 2}, "take 7>5 L2"}, {{4}, "take 7>2 L1"}});
  });
}

TEST(DisplayPanel, LampsShowWhatIsSelectedAndRouted) {
  on_panel(DISPLAY_PANEL, [](PanelRig& panel) {
    panel.SetOutputMonitors(10, 11);
    panel.Route(4, 0, 0b011);
    panel.Route(5, 0, 0b100);
    panel.Route(19, 11, 0b111);
    panel.Route(3, 10, 0b001);
    panel.Build({{BUTTON_SOURCE, 4},
                 {.type = BUTTON_SOURCE, .value = 19, .layer = 1},
                 {BUTTON_DESTINATION, 11},
                 {BUTTON_LEVEL, 2},
                 {BUTTON_SOURCE_PRESET, 2},
                 {BUTTON_TAKE_LEVEL_PRESET},
                 {BUTTON_TAKE},
                 {BUTTON_OUTPUT_MONITOR_1, 3},
                 {BUTTON_LOCKS, 2},
                 {BUTTON_DESTINATION_MODE},
                 {BUTTON_SECONDARY_MENU, 1},
                 {BUTTON_PANEL_LOCK}},
                subpanel(1, 7));
    // One digit for each key, and the presses add up from step to step. At first source 4 is on
    // two of the three selected levels, which gives 2; with key 4 the third level is deselected
    // and the lamp becomes 1. Key 8 is lit throughout, because source 3 is on the monitor output
    // 10. Key 9 goes off when pressed again, but the panel lock of key 12 lights it too.
    const std::pair<std::vector<int>, const char*> steps[] = {
        {{}, "200100010000"},  {{4}, "100000010000"},         {{3, 5}, "011011010000"},
        {{9}, "011011011000"}, {{9, 10, 11}, "011011010110"}, {{12}, "011011011111"},
    };
    for (const auto& [keys, expected] : steps) {
      panel.Press(keys);
      std::string lamps;
      for (int key = 1; key <= 12; ++key) lamps += std::to_string(panel.Lamp(key));
      EXPECT_EQ(lamps, expected);
    }
  });
}

TEST(DisplayPanel, DisplaysAreSentOnceMoreTwoSecondsAfterAReset) {
  on_panel(36, [](PanelRig& panel) {
    panel.Build({});
    panel.Legend(1);
    // The checks come about 1.1, 2.2 and 3.3 seconds after Build, so just the second spans the
    // two-second mark.
    for (const bool sent_again : {false, true, false}) {
      sleep_ms(1100);
      EXPECT_EQ(panel.LegendChanged(1), sent_again);
      // Reading the legend before the next wait makes LegendChanged tell of what arrives from here
      // on.
      panel.Legend(1);
    }
  });
}

}  // namespace
}  // namespace zmx::test
