// What each type of button does and shows. The core's table is the master here, so that it has many levels.
#include "tests/system/tlink/plant.h"

namespace zmx::test {
namespace {

using sim::HostedPanel;

// Six sources, four destinations and three levels, with all the default colours.
const std::string NAMES = "numSources = 6 numDestinations = 4 numLevels = 3 obj Clr(51) { cV = 6 }" +
                          objects("Src", {"sN = CAM1", "sN = CAM2", "sN = CAM3", "sN = VTR1", "sN = VTR2",
                                          "sN = SATELLITE sLevels = A"}) +
                          objects("Dst", {"dN = MON1", "dN = MON2", "dN = TX1", "dN = TX2"}) +
                          objects("Level", {"lN = VID", "lN = AUD1", "lN = AUD2"});

// Gives the settings of one button: button("Source", "2", "bL = WIDE") becomes bT = "Source" bV =
// 2 bL = WIDE. The value is put in as text, so a test can also pass numbers that no button should
// have.
std::string button(const std::string& type, const std::string& value = "0", const std::string& more = "") {
  return "bT = \"" + type + "\" bV = " + value + " " + more;
}

// The place of a button in the list is its number, starting from 1, and an empty string keeps a
// number free. The enums in the tests rely on this order.
std::string menu(int number, const Lines& buttons, const std::string& more = "") {
  return "obj Menu(" + std::to_string(number) + ") { " + more + objects("Btn", buttons) + "}\n";
}

// The levels are a bit mask: 1 is the first level alone, 3 the first two and 7 all three. The
// panel starts at destination 1.
std::string layout(const Lines& buttons, int levels = 1) {
  return NAMES + "obj Subpanel(1) { defDest = 1 defLvl = " + std::to_string(levels) + " }" + menu(1, buttons);
}

// Tallies and refusal are checked in every step, so leaving them out means that none may come.
// Legends and lamps are checked only for the items named. State carries over from one step to the
// next.
struct Step {
  Bytes keys;
  Lines tallies = {};
  std::map<u8, std::string> legends = {};
  std::map<u8, unsigned> lamps = {};
  bool refused = false;
};

// A plant with a single panel. The base class is built first, so the panel exists by the time the
// reference to it is set.
class Desk : public PolledPlant {
 public:
  Desk(int type_code, const std::string& text) : PolledPlant(panel_line({{type_code, text}}, "sc")) {}

  void Play(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE("step " + std::to_string(&step - steps.data()) + ", keys " +
                   testing::PrintToString(step.keys));
      // Refusals are told by the count of panel commands: if it grows during the keys, the panel
      // refused something. The comparison works both ways, so an unexpected refusal fails as well.
      const unsigned refusals = panel.Heard(tlink::PANEL_COMMAND);
      EXPECT_EQ(Tap(panel, step.keys), step.tallies);
      for (const auto& [item, legend] : step.legends) EXPECT_EQ(panel.legend(item), legend) << int{item};
      for (const auto& [item, lamp] : step.lamps) EXPECT_EQ(panel.lamp(item), lamp) << int{item};
      EXPECT_EQ(panel.Heard(tlink::PANEL_COMMAND) != refusals, step.refused);
    }
  }

  HostedPanel& panel = Panel(1);
};

constexpr bool REFUSED = true;

// The enum follows the order of the buttons in the layout; a button added in between needs its
// name at the same place.
TEST(KeyPanel, SelectsDestinationsAndLevelsAndShowsWhatIsRouted) {
  enum : u8 {
    CAM1 = 1,
    CAM2,
    SAT,
    TX2,
    VID,
    AUD1,
    AUD2,
    PREVIOUS,
    NEXT,
    DEST,
    SOURCE,
    OF_TX2,
    PAIR,
    LABELLED
  };
  Desk desk(25, layout({button("Source", "1"), button("Source", "2", "bL = WIDE"), button("Source", "6"),
                        button("Destination", "4"), button("Level", "1"), button("Level", "2"),
                        button("Level", "3"), button("Previous Destination"), button("Next Destination"),
                        button("Current Destination Display"), button("Current Dst Src Display"),
                        button("Current Source Display", "4"), button("Dest Src Display", "2"),
                        button("Current Destination Display", "0", "bL = \" is on air\"")}));
  // Level keys add or remove a level. SAT alone does nothing, but once AUD1 is added it goes to
  // that level only. CAM2 then goes to both levels. With VID and AUD1 removed, CAM1 has no level
  // to go to, until AUD2 is chosen. Stepping wraps round: PREVIOUS leads from destination 1 to 4,
  // and NEXT back to 1.
  desk.Play({
      {{},
       {},
       {{CAM1, "CAM1"}, {CAM2, "WIDE"}, {AUD1, "AUD1"}, {NEXT, "NEXT DEST"}, {DEST, "MON1"}, {SOURCE, ""}},
       {{VID, ROUTED}, {AUD1, NOT_ROUTED}, {SOURCE, DARK}}},
      {{}, {}, {{SAT, "SATELLITE"}, {TX2, "TX2"}}, {{SAT, NOT_ROUTED}, {TX2, IDLE}}},  // The last of each.
      {{CAM1}, {".UV001,001"}, {{SOURCE, "CAM1"}, {OF_TX2, ""}}, {{CAM1, ROUTED}}},
      {{SAT}},  // It has no video.
      {{AUD1, SAT}, {".UA001,006"}, {}, {{CAM1, ROUTED}, {SAT, ROUTED}}},
      {{CAM2}, {".UVA001,002"}, {}, {{CAM1, NOT_ROUTED}, {CAM2, BRIGHT}}},
      {{VID, AUD1, CAM1}},
      {{AUD2, CAM1}, {".UB001,001"}, {}, {{CAM1, THIRD_LEVEL}, {AUD2, THIRD_LEVEL}}},
      {{PREVIOUS}, {}, {{DEST, "TX2"}}, {{TX2, SELECTED}}},
      {{CAM2}, {".UB004,002"}, {{OF_TX2, "CAM2"}}},
      {{NEXT}, {}, {{DEST, "MON1"}, {PAIR, " DST  2"}}},
      {{33, 0}},  // It has no such keys.
  });
  // Nothing has been routed to destination 2 yet, so dashes stand in place of a source number.
  EXPECT_EQ(desk.panel.suffix(PAIR), " ---");
  // The label starts with a space, so it is added to the name of the destination. The first ten
  // characters of " MON1 is on air" fill the legend, and the rest goes to the suffix in capitals.
  EXPECT_EQ(desk.panel.legend(LABELLED), " MON1 is o");
  EXPECT_EQ(desk.panel.suffix(LABELLED), "N AIR");

  // The key that shows destination 2 also selects it, so CAM2 goes there, still on the level AUD2
  // chosen above.
  desk.Play({{{PAIR, CAM2}, {".UB002,002"}, {{DEST, "MON2"}}}});
  EXPECT_EQ(desk.panel.suffix(PAIR), " 2");
}

TEST(KeyPanel, PresetsTakesSalvosAndMonitors) {
  enum : u8 {
    CAM2 = 1,
    TAKE,
    TAKE_CLEAR,
    TAKE_AUD1,
    PREVIOUS,
    NEXT,
    SHOWS_CAM3,
    SALVO,
    MONITOR_1,
    MONITOR_2
  };
  Desk desk(24, layout({button("Source Preset", "2"), button("Take"), button("Take Clear"),
                        button("Take Level Preset", "2"), button("Prev Source Preset"),
                        button("Next Source Preset"), button("Source Preset Display", "3"),
                        button("System Salvo", "1"), button("Output Monitor 1", "3"),
                        button("Output Monitor 2", "2")}));
  // TAKE keeps the preset, while TAKE_CLEAR drops it, so the TAKE after it does nothing. The same
  // holds after pressing CAM2 twice, which sets the preset and removes it. From no preset,
  // PREVIOUS starts at the last source: two presses give 6 and then 5. Two presses of NEXT go on
  // to 6 and round to 1. The monitors take what is routed to destinations 3 and 2, here nothing
  // but the sources of the same numbers.
  desk.Play({
      {{TAKE}, {}, {{TAKE, "TAKE"}, {SALVO, "SALVO  1"}, {MONITOR_1, "TX1"}}, {{TAKE, IDLE}}},
      {{CAM2}, {}, {}, {{CAM2, PRESET}, {TAKE, ACTIVE}}},
      {{TAKE}, {".UV001,002"}, {{TAKE, "TAKE CAM2"}}, {{CAM2, PRESET}}},
      {{NEXT, TAKE_AUD1}, {".UA001,003"}, {{TAKE_AUD1, " AUD1CAM3"}}, {{CAM2, IDLE}, {SHOWS_CAM3, PRESET}}},
      {{TAKE_CLEAR, TAKE}, {".UV001,003"}, {}, {{SHOWS_CAM3, IDLE}, {TAKE, IDLE}}},
      {{CAM2, CAM2, TAKE}},
      {{PREVIOUS, PREVIOUS, TAKE}, {".UV001,005"}},
      {{NEXT, NEXT, TAKE}, {".UV001,001"}},
      {{MONITOR_1}, {".UV1729,003"}, {}, {{MONITOR_1, SELECTED}, {MONITOR_2, IDLE}}},
      {{MONITOR_2}, {".UV1731,002"}, {}, {{MONITOR_2, SELECTED}}},
      {{SALVO}, {".UV011,011", ".UV012,011"}, {}, {{SALVO, ACTIVE}}},
  });
  // No key is pressed here: the lamp of a salvo has to go out by itself.
  EXPECT_TRUE(desk.RunUntil([&] { return desk.panel.lamp(SALVO) == IDLE; }, 3s));
}

TEST(KeyPanel, ChangesMenusAndScrolls) {
  enum : u8 { SOURCE_A = 1, SOURCE_B, DOWN, UP, DEST, DEST_DOWN, DEST_UP, SECOND, LAST, SECONDARY };
  // Scroll keys move the buttons that share their bP, so sources and destinations scroll apart
  // from each other. The 3 on the key for destinations is the last one that it reaches.
  const Lines first = {button("Source", "1", "bP = 1"),
                       button("Source", "2", "bP = 1"),
                       button("Src Scroll Down", "0", "bP = 1"),
                       button("Src Scroll Up", "0", "bP = 1"),
                       button("Destination", "1", "bP = 2"),
                       button("Dst Scroll Down", "3", "bP = 2"),
                       button("Dst Scroll Up", "0", "bP = 2"),
                       button("Primary Menu", "2"),
                       button("Last Menu"),
                       button("Secondary Menu", "2")};
  // The empty entries keep the Destination at number 5, the place that it has in the first menu.
  const Lines second = {button("Source", "6"), "", "", "", button("Destination", "4")};
  Desk desk(24, layout(first) + menu(2, second, "menuName = FEEDS secMenuName = LINES"));
  EXPECT_EQ(desk.panel.value(UP), 0u);
  EXPECT_EQ(desk.panel.value(DOWN), 1u);
  // Sources move by two, the number of their buttons: 1 and 2, 3 and 4, 5 and 6, then 1 again.
  // Destinations move by one and return to MON1 after TX1, so TX2 is never reached by scrolling.
  // The primary menu replaces the sources but leaves button 5 alone; the secondary menu changes
  // that one. LAST brings back only the primary menu, and so DEST still shows TX2.
  desk.Play({
      {{DOWN}, {}, {{SOURCE_A, "CAM3"}, {SOURCE_B, "VTR1"}, {SECOND, "FEEDS"}, {SECONDARY, "LINES"}}},
      {{DEST_DOWN, DEST, SOURCE_B}, {".UV002,004"}, {{DEST, "MON2"}}, {{SOURCE_B, ROUTED}, {DEST, SELECTED}}},
      {{DOWN}, {}, {{SOURCE_B, "SATELLITE"}}},
      {{UP}, {}, {{SOURCE_A, "CAM3"}}},
      {{DOWN, DOWN}, {}, {{SOURCE_A, "CAM1"}}},
      {{DEST_DOWN}, {}, {{DEST, "TX1"}}},
      {{DEST_UP}, {}, {{DEST, "MON2"}}},
      {{DEST_DOWN, DEST_DOWN}, {}, {{DEST, "MON1"}}},
      {{SECOND},
       {},
       {{SOURCE_A, "SATELLITE"}, {SOURCE_B, ""}, {DEST, "MON1"}},
       {{SECOND, BRIGHT}, {SOURCE_B, DARK}}},
      {{SECONDARY}, {}, {{DEST, "TX2"}}, {{SECONDARY, BRIGHT}, {DEST, IDLE}}},
      {{LAST}, {}, {{SOURCE_A, "CAM1"}, {DEST, "TX2"}}, {{SECOND, IDLE}}},
  });
}

// A key panel and a display panel, with their lamps for a lock that is on and off.
struct Kind {
  int type_code;
  unsigned on, off;
};
class EitherPanel : public testing::TestWithParam<Kind> {};

TEST_P(EitherPanel, LocksRefuseAndUnlockAgain) {
  enum : u8 { CAM1 = 1, MON1, MON2, PANEL, ALSO_PANEL, SUBPANEL, HERE, EVERYWHERE };
  const auto [type_code, on, off] = GetParam();
  // Locks with 4 acts on the same lock as Panel Lock. The values 0, 1 and 2 lock the subpanel, the
  // destination on this panel, and the destination for everyone.
  Desk desk(type_code, layout({button("Source", "1"), button("Destination", "1"), button("Destination", "2"),
                               button("Panel Lock"), button("Locks", "4"), button("Locks", "0"),
                               button("Locks", "1"), button("Locks", "2")}));
  // A locked panel refuses even the key for the subpanel's lock. HERE belongs to destination 1:
  // after a change to MON2 its lamp is off and CAM1 is taken. It sends no tally, whereas
  // EVERYWHERE is tallied as a lock of the core. Under that lock CAM1 brings neither a tally nor a
  // refusal from the panel. Each lock is undone by its own key before the next is tried.
  desk.Play({
      {{PANEL, CAM1}, {}, {}, {{PANEL, on}, {ALSO_PANEL, on}, {SUBPANEL, on}}, REFUSED},
      {{PANEL}, {}, {}, {{PANEL, off}}},
      {{ALSO_PANEL, SUBPANEL}, {}, {}, {{PANEL, on}}, REFUSED},
      {{ALSO_PANEL}, {}, {}, {{ALSO_PANEL, off}, {SUBPANEL, off}}},
      {{SUBPANEL, MON2}, {}, {}, {{SUBPANEL, on}, {PANEL, off}}, REFUSED},
      {{CAM1}, {}, {}, {}, REFUSED},
      {{SUBPANEL, HERE, CAM1}, {}, {}, {{HERE, on}, {EVERYWHERE, off}}, REFUSED},
      {{MON2, CAM1}, {".UV002,001"}, {}, {{HERE, off}}},
      {{MON1, HERE, EVERYWHERE}, {".BA001,255"}, {}, {{HERE, off}, {EVERYWHERE, on}}},
      {{CAM1}},
      {{EVERYWHERE}, {".BA001,000"}, {}, {{EVERYWHERE, off}}},
      {{CAM1}, {".UV001,001"}},
  });
}

TEST_P(EitherPanel, TakesOnlyWhileEnableIsHeld) {
  enum : u8 { CAM1 = 1, PRESET_CAM2, TAKE, SALVO, ENABLE };
  Desk desk(GetParam().type_code, layout({button("Source", "1"), button("Source Preset", "2"), button("Take"),
                                          button("System Salvo", "1"), button("Enable")}));
  // Without Enable the preset can still be chosen, and the TAKE that comes to nothing does not use
  // it up: the same preset is taken below once Enable is held.
  desk.Play({{{CAM1}, {}, {}, {}, REFUSED}, {{SALVO}, {}, {}, {}, REFUSED}, {{PRESET_CAM2, TAKE}}});
  // Pressed outside Play because it has to stay down across several steps.
  desk.panel.Press(ENABLE);
  desk.Play({{{CAM1}, {".UV001,001"}}, {{TAKE}, {".UV001,002"}}});
  desk.panel.Release(ENABLE);
  desk.Play({{{CAM1}, {}, {}, {}, REFUSED}});
}

// The type code goes into the name of each test, as in Type24, so a failure tells which kind of
// panel it was.
INSTANTIATE_TEST_SUITE_P(Kinds, EitherPanel, testing::Values(Kind{24, ACTIVE, IDLE}, Kind{29, 1, 0}),
                         [](const auto& test) { return "Type" + std::to_string(test.param.type_code); });

TEST(DisplayPanel, SpellsNamesAndStepsThePreset) {
  enum : u8 {
    DEST = 1,
    ENTRY,
    CAM,
    VTR_OR_1,
    TX,
    TWO,
    DELETE,
    CLEAR,
    TAKE,
    TAKE_CLEAR,
    MODE,
    PREVIOUS,
    NEXT
  };
  // The first two buttons are left empty because items 1 and 2 are the displays, one for the
  // destination and one for the entry.
  Desk desk(28,
            layout({"", "", button("Add String", "CAM"), button("Add String/Character", "VTR", "bL = 1"),
                    button("Add String", "TX"), button("Append String", "2"), button("Delete Last Character"),
                    button("Preset Clear"), button("Take"), button("Take Clear"), button("Destination Mode"),
                    button("Prev Source Preset"), button("Next Source Preset")}) +
                objects("Display", {"disType = 1 disDest = 1", "disType = 10 disDest = 1"}));
  // VTR_OR_1 adds VTR to an empty entry and 1 after CAM. After a take, the next string starts a
  // new entry. CAM alone names no source, so nothing is switched. Of CAM and eight twos, ten
  // characters stay. CLEAR empties the display but not the place in the list: NEXT leads from CAM3
  // to VTR1. In destination mode TAKE selects TX2 instead of switching, and the next TAKE sends
  // the preset there, VTR2, which is still source 5.
  desk.Play({
      {{CAM, VTR_OR_1}, {}, {{DEST, "MON1"}, {ENTRY, "CAM1"}}},
      {{TAKE}, {".UV001,001"}, {{ENTRY, "CAM1"}}},
      {{VTR_OR_1, TWO, TWO}, {}, {{ENTRY, "VTR22"}}},
      {{DELETE, TAKE_CLEAR}, {".UV001,005"}, {{ENTRY, ""}}},
      {{NEXT, CAM, TAKE}, {}, {{ENTRY, "Srce???"}}},  // Nor is the old preset routed.
      {{CAM, TWO, TWO, TWO, TWO, TWO, TWO, TWO, TWO}, {}, {{ENTRY, "CAM2222222"}}},
      {{CAM, TWO, NEXT}, {}, {{ENTRY, "CAM3"}}},
      {{CLEAR}, {}, {{ENTRY, ""}}},
      {{NEXT}, {}, {{ENTRY, "VTR1"}}},
      {{NEXT, NEXT}, {}, {{ENTRY, "SATELLIT"}}},
      {{NEXT, PREVIOUS, PREVIOUS}, {}, {{ENTRY, "VTR2"}}},
      {{MODE, TAKE}, {}, {{ENTRY, "Dest???"}}, {{MODE, 1}}},
      {{TX, TWO, TAKE}, {}, {{DEST, "TX2"}}, {{MODE, 0}}},
      {{TAKE}, {".UV004,005"}},
  });
}

TEST(DisplayPanel, ShowsASourceAsPartlyRouted) {
  enum : u8 { CAM1 = 1, CAM2, AUD2 };
  Desk desk(31, layout({button("Source", "1"), button("Source", "2"), button("Level", "3")}, 7));
  EXPECT_EQ(desk.panel.type_code(), 16);
  desk.Play({{{CAM1}, {".UVAB001,001"}, {}, {{CAM1, 1}, {CAM2, 0}, {AUD2, 1}}}});
  // Changes one level of destination 1 from outside the panel, so that its three levels no longer
  // agree.
  desk.Command(".SB1,2");
  // With CAM1 on two of the chosen levels and CAM2 on the third, both lamps show 2. Once AUD2 is
  // no longer chosen, the other two levels agree on CAM1, and its lamp returns to 1.
  desk.Play({{{}, {}, {}, {{CAM1, 2}, {CAM2, 2}}}, {{AUD2}, {}, {}, {{CAM1, 1}, {CAM2, 0}, {AUD2, 0}}}});
}

TEST(DisplayPanel, HasTheDisplaysOfItsType) {
  const std::string take = button("Take");
  const std::string text = layout({take, take, "", "", "", "", "", "", "", button("Source Preset", "3")}, 3) +
                           objects("Display", {"disDest = 1 disLvl = 2", "disDest = 4 disLvl = 1"});
  // All three panels get the same text, so what differs between them comes from their type alone.
  PolledPlant plant(panel_line({{32, text}, {34, text}, {36, text}}, "sc"));
  HostedPanel &eight = plant.Panel(1), &levels = plant.Panel(2), &three = plant.Panel(3);
  // Destination 1 gets different sources on its two levels, so a display that reads the wrong
  // level shows the wrong name.
  plant.Command(".SV1,1");
  plant.Command(".SA1,2");

  // Button 10 presets CAM3 and button 2 takes it. The second display names destination 4 and level
  // 1, and these win over the subpanel's destination 1 and two levels.
  EXPECT_THAT(plant.Tap(eight, {10, 2}), ElementsAre(".UV004,003")) << "to its display's destination";
  plant.Tap(levels, {10 + 1});  // Its keys are not numbered as its buttons are.
  plant.Tap(three, {10 + 1});

  const auto displays = [](const HostedPanel& panel, u8 count) {
    Lines texts;
    for (u8 item = 1; item <= count; ++item) texts.push_back(panel.legend(item));
    return texts;
  };
  // The first display shows level 2 of destination 1, and the second the take that was just made.
  EXPECT_THAT(displays(eight, 2), ElementsAre("CAM2", "CAM3"));
  // CAM1 and CAM2 are the two levels of destination 1, and CAM3 is the preset made with key 11.
  EXPECT_THAT(displays(levels, 9),
              ElementsAre("MON1", "CAM1", "CAM2", "", "", "         -", "--------", "CAM3", "----------"));
  EXPECT_THAT(displays(three, 3), ElementsAre("MON1", "CAM3", "CAM1"));
}

// The sanitizers are the judges of most of this.
TEST(PanelFiles, WithNumbersOutOfRangeSwitchNothing) {
  const Lines types = {"Source",
                       "Destination",
                       "Level",
                       "Locks",
                       "Source Preset",
                       "Take",
                       "Take Level Preset",
                       "Next Destination",
                       "Previous Destination",
                       "Src Scroll Down",
                       "Dst Scroll Down",
                       "Current Source Display",
                       "Current Dst Src Display",
                       "Current Destination Display",
                       "Output Monitor 1",
                       "Dest Src Display",
                       "Next Source Preset",
                       "Preset Clear",
                       "Append String",
                       "Destination Mode",
                       "Delete Last Character",
                       "Menu"};
  // 65537 is 65536 + 1 and would turn into the valid destination 1 if it were cut to 16 bits. The
  // others lie outside the four destinations of the plant.
  const std::string displays =
      objects("Display", {"disType = 3 disDest = 0 disLvl = 99", "disType = 10 disDest = 9",
                          "disDest = 65537 disLvl = 1", "disDest = 1733 disLvl = 1"});
  // Puts the same value on a button of every type, so key n is the type at n - 1. It starts from
  // NAMES because the subpanel has to vary, which layout does not allow.
  const auto file = [&](const std::string& subpanel, const std::string& value, const std::string& more) {
    Lines buttons;
    for (const std::string& type : types) buttons.push_back(button(type, value, "bP = 1 " + more));
    return NAMES + displays + objects("Subpanel", {subpanel}) + menu(1, buttons);
  };
  // The first two have usable defaults and an odd sPI. The next two start from a destination that
  // does not exist, and the last tries to step on from 1732 by a key with a huge value.
  const std::string texts[] = {
      file("defDest = 1 defLvl = 1", "1", "sPI = 8"),
      file("defDest = 1 defLvl = 1", "2", "sPI = -1"),
      file("defDest = 0 defLvl = 1", "40", ""),
      file("defDest = 1733 defLvl = 1", "65535", ""),
      NAMES + "obj Subpanel(1) { defDest = 1732 defLvl = 1 }" +
          menu(1, {button("Next Destination", "60000"), button("Locks", "1"), button("Source", "1"),
                   button("Source Preset", "1"), button("Take")}),
  };
  std::vector<PanelFile> files;
  // Three types with five texts each make 15 panels, ordered by type, so the first has type 25 and
  // the first text.
  for (const int type_code : {25, 28, 32})
    for (const std::string& text : texts) files.push_back({type_code, text});

  PolledPlant plant(panel_line(files, "sc"));
  // A deque builds each panel in place and never moves the earlier ones when it grows.
  std::deque<HostedPanel> panels;
  for (size_t address = 1; address <= files.size(); ++address) {
    HostedPanel& panel = panels.emplace_back(plant.bus(), static_cast<u8>(address));
    // The keys are pressed and not released, so each panel has all of them down at once.
    for (size_t key = 1; key <= types.size(); ++key) panel.Press(static_cast<u8>(key));
  }
  // No tally means something only after the plant has fetched every key press, so the test ends
  // here if that does not happen.
  ASSERT_TRUE(plant.RunUntil([&] { return std::ranges::none_of(panels, &HostedPanel::HasNews); }, 30s));
  EXPECT_THAT(plant.Tallies(), IsEmpty());
  // The first panel's buttons have sPI = 8, while its file defines one subpanel only. They stay
  // blank and dark instead of showing a source, a destination or a level.
  for (u8 key = 1; key <= 3; ++key) {
    EXPECT_EQ(panels[0].legend(key), "") << int{key};
    EXPECT_EQ(panels[0].lamp(key), DARK) << int{key};
  }
}

}  // namespace
}  // namespace zmx::test
