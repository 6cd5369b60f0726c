// The core as the master of hosted panels: how they come, are served, and go.
#include "tests/support/kvml.h"
#include "tests/system/tlink/plant.h"

namespace zmx::test {
namespace {

using sim::HostedPanel;

// On the studio's line T1.
constexpr u8 KEY_PANEL = 1, DISPLAY_PANEL = 2;

// The parameter says whether the two layout files are compressed before the plant is built. The
// test body is the same for both, so both must lead to the same panels.
class StudioPanels : public testing::TestWithParam<bool> {};

TEST_P(StudioPanels, ShowTheirLayoutsSwitchCrosspointsAndFollowOthers) {
  auto setup = master();
  for (const char* name : {"keypanel.kvml", "displaypanel.kvml"})
    if (GetParam()) setup.files.at(name) = compressed(setup.files.at(name));
  PolledPlant plant(setup);
  HostedPanel& keys = plant.Panel(KEY_PANEL);
  HostedPanel& displays = plant.Panel(DISPLAY_PANEL);

  EXPECT_EQ(keys.type_code(), 24);
  Lines legends;
  for (u8 key = 1; key <= 16; ++key) legends.push_back(keys.legend(key));
  EXPECT_THAT(legends, ElementsAre("CAM1", "CAM2", "CAM3", "CAM4", "SRV1", "SRV2", "SRV3", "SRV4", "MON1",
                                   "MON2", "MON3", "MON4", "CAMERAS", "OTHERS", "ALL CAMS", "LOCK REMT"));
  EXPECT_EQ(keys.lamp(9), SELECTED);

  // Key 10, MON2, makes destination 2 the current one, and key 3 then takes source 3 to it. The
  // selected lamp moves from key 9 to key 10 with that.
  EXPECT_THAT(plant.Tap(keys, {10, 3}), ElementsAre(".UV002,003"));
  EXPECT_EQ(plant.InputAt(2), 3);
  EXPECT_EQ(keys.lamp(3), ROUTED);
  EXPECT_EQ(keys.lamp(9), IDLE);
  EXPECT_EQ(keys.lamp(10), SELECTED);

  plant.Command(".SV2,6");
  EXPECT_EQ(keys.lamp(3), NOT_ROUTED);
  EXPECT_EQ(keys.lamp(6), ROUTED);

  // Source 8 is put on destination 1 first, so that the joystick has something to restore: closing
  // the contact routes source 1, opening it brings back 8.
  plant.Command(".SV1,8");
  keys.SetJoystick(1);
  plant.Hear(keys);
  EXPECT_EQ(plant.InputAt(1), 1);
  keys.SetJoystick(0);
  plant.Hear(keys);
  EXPECT_EQ(plant.InputAt(1), 8);

  EXPECT_EQ(displays.type_code(), 28);
  EXPECT_EQ(displays.legend(1), "TX MAIN");
  // These two keys change legends and light key 7, but route nothing, so no tally may come. The
  // route of source 5 to destination 12 follows with key 1.
  EXPECT_THAT(plant.Tap(displays, {16, 7}), IsEmpty());
  EXPECT_EQ(displays.legend(1), "TX SPARE");
  EXPECT_EQ(displays.legend(2), "SERVER 1");
  EXPECT_EQ(displays.lamp(7), 1u);
  plant.Tap(displays, {1});
  EXPECT_EQ(plant.InputAt(12), 5);

  plant.Command(".BL12");
  EXPECT_EQ(displays.lamp(22), 1u);
  EXPECT_THAT(plant.Tap(displays, {22}), ElementsAre(".BA012,000"));
  EXPECT_EQ(displays.lamp(22), 0u);
}
INSTANTIATE_TEST_SUITE_P(Files, StudioPanels, testing::Bool(),
                         [](const auto& test) { return test.param ? "Compressed" : "Plain"; });

TEST(HostedPanels, GoOffLineAndComeBackByThemselves) {
  PolledPlant plant(master("ProtocolCustom = panelstatus"));
  HostedPanel& panel = plant.Panel(KEY_PANEL);
  HostedPanel& neighbour = plant.Panel(DISPLAY_PANEL);

  // The status lines come unasked, and IsOnLine throws away what the plant's own client has
  // waiting, so a second client listens for them.
  Client supervisor = plant.Open(4000);
  panel.SetSilent(true);
  EXPECT_EQ(supervisor.ReadLine(1s), ".&DEVICESTATUS,01,OFF");
  EXPECT_FALSE(plant.IsOnLine(KEY_PANEL));
  // The silent panel cannot answer while this route is made, yet its lamp 4 must be right once it
  // is back. The neighbour's tap shows that the line is served meanwhile.
  plant.Command(".SV1,4");
  EXPECT_THAT(plant.Tap(neighbour, {5, 1}), ElementsAre(".UV011,003"));
  supervisor.ReadAll();
  panel.SetSilent(false);
  EXPECT_EQ(supervisor.ReadLine(), ".&DEVICESTATUS,01,ON");
  EXPECT_EQ(panel.lamp(4), ROUTED);

  // Counts the clears that a cause brings about within 1.5 s. A panel gets one when it is taken on
  // line, so the count tells how often it was attached anew.
  const auto clears_after = [&](const std::function<void()>& cause) {
    const unsigned before = panel.Heard(tlink::PANEL_CLEAR);
    cause();
    plant.RunFor(1500ms);
    return panel.Heard(tlink::PANEL_CLEAR) - before;
  };
  // Six refused polls are put up with; with seven the panel loses its place and is attached again.
  EXPECT_EQ(clears_after([&] { panel.RefusePolls(6); }), 0u);
  EXPECT_EQ(clears_after([&] { panel.RefusePolls(7); }), 1u);
  EXPECT_EQ(clears_after([&] { plant.Command(".&DEVICECONFIGURE,1"); }), 1u);
  EXPECT_EQ(neighbour.Heard(tlink::PANEL_CLEAR), 1u);

  ASSERT_TRUE(reconfigure(plant, plant.client()));
  plant.Watch(plant.top());
  ASSERT_TRUE(plant.BecomesOnLine(KEY_PANEL));
  EXPECT_THAT(plant.Tap(panel, {2}), ElementsAre(".UV001,002"));
  EXPECT_EQ(panel.lamp(2), ROUTED);
}

TEST(HostedPanels, AreServedOnlyByTheControllerInControl) {
  auto setup = master();
  setup.options.controllers = 2;
  PolledPlant plant(setup);
  HostedPanel& panel = plant.Panel(KEY_PANEL);
  ASSERT_TRUE(plant.top().InControl());
  EXPECT_THAT(plant.Tap(panel, {5}), ElementsAre(".UV001,005"));
  // If both controllers polled the line, their packets would clash, which would show as collisions
  // or bad bytes.
  EXPECT_EQ(plant.serial("T1").collisions() + plant.bus().bad_bytes(), 0u);

  plant.top().PowerOff();
  // The first client was connected to the controller that is now dark, so a new one is opened to
  // the other before anything is asked.
  plant.Watch(plant.bottom());
  ASSERT_TRUE(plant.BecomesOnLine(KEY_PANEL, true, 20s));
  plant.Tallies();
  EXPECT_EQ(panel.lamp(5), ROUTED);
  plant.Tap(panel, {6});
  EXPECT_EQ(plant.InputAt(1), 6);
}

TEST(HostedPanels, TakeNothingByABadAnswerAndGetALostUpdateAgain) {
  PolledPlant plant(master());
  HostedPanel& panel = plant.Panel(KEY_PANEL);
  // Hear returns once the panel has told its news, so an empty list means that the answer was sent
  // and then thrown away.
  for (const Fault fault : {Fault::WRONG_SUM, Fault::CUT, Fault::LATE}) {
    panel.SpoilNextNews(fault);
    panel.Press(3);
    EXPECT_THAT(plant.Hear(panel), IsEmpty()) << static_cast<int>(fault);
  }
  panel.SpoilNextNews(Fault::NOISE);
  EXPECT_THAT(plant.Tap(panel, {4}), ElementsAre(".UV001,004"));

  sim::Random random(1);
  Bytes noise(300);
  // About three bytes in ten come from 0xFA to 0xFD. As 0xFD opens a packet, the noise is full of
  // false starts, and the next tap must still get through.
  for (u8& byte : noise)
    byte = static_cast<u8>(random.Chance(0.3) ? 0xFA + random.Below(4) : random.Below(256));
  plant.serial("T1").Send(noise);
  EXPECT_THAT(plant.Tallies(), IsEmpty());
  EXPECT_THAT(plant.Tap(panel, {5}), ElementsAre(".UV001,005"));

  // The first loss is made good by a retry, the second only by a later refresh.
  for (const u8 lost : Bytes{2, 3}) {
    // The number serves twice, as the count of updates to lose and as the source: two are lost for
    // source 2, three for source 3.
    panel.DropUpdates(lost);
    plant.Command(".SV1," + std::to_string(lost));
    EXPECT_TRUE(plant.RunUntil([&] { return panel.lamp(lost) == ROUTED; }, 3s)) << int{lost};
  }
  EXPECT_EQ(panel.lamp(2), NOT_ROUTED);
  EXPECT_EQ(panel.Heard(tlink::PANEL_CLEAR), 1u) << "it stayed on line";
}

TEST(HostedPanels, StayOffLineWithoutAUsableFileOrTypeAndUseUpNothing) {
  // The file has numbers of its own: key 1 takes its source 1, which is 7 for the core, to its
  // destination 1, which is 30. Hence .UV030,007 below.
  const std::string own_names = R"(
      numLevels = 1 numSources = 1 numDestinations = 1
      obj Src(1) { sN = "OWN" sRm = 7 } obj Dst(1) { dRm = 30 }
      obj Subpanel(1) { defDest = 1 defLvl = 1 } obj Clr(51) { cV = 6 }
      obj Menu(1) { obj Btn(1) { bT = "Source" bV = 1 } })";
  auto setup = panel_line({{24, ""}, {27, ""}, {24, own_names}});
  setup.files.erase("panel1.kvml");
  // Device 4 has the address 128 and device 5 has none. Neither may be polled, which the counts
  // for 128 and 0xFF check further down.
  setup.files.at("system00.kvml") += R"(
      obj Device(4) { deviceType = Panel deviceTlink = 128 deviceCode = 24 deviceConfig = "panel3.kvml" }
      obj Device(5) { deviceType = Panel deviceCode = 24 deviceConfig = "panel3.kvml" })";
  PolledPlant plant(setup);
  HostedPanel no_file(plant.bus(), 1), no_class(plant.bus(), 2);
  const unsigned first_polls = no_file.Heard(tlink::OFF_POLL);
  HostedPanel& good = plant.Panel(3);

  // Both kinds of attempt, more often than there are panel objects and spare name tables.
  constexpr unsigned ATTEMPTS = 17;
  ASSERT_TRUE(plant.RunUntil([&] { return no_file.Heard(tlink::OFF_POLL) >= first_polls + ATTEMPTS; }, 60s));
  for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt) {
    plant.Command(".&DEVICECONFIGURE,3");
    ASSERT_TRUE(plant.BecomesOnLine(3));
  }
  // One clear from the start and one for each of the 17 commands make 18.
  EXPECT_EQ(good.Heard(tlink::PANEL_CLEAR), 1 + ATTEMPTS);
  EXPECT_FALSE(plant.IsOnLine(1) || plant.IsOnLine(2));
  EXPECT_EQ(no_file.Heard(tlink::PANEL_SETUP) + no_class.Heard(tlink::PANEL_SETUP), 0u);
  EXPECT_EQ(plant.bus().Heard(tlink::OFF_POLL, 128) + plant.bus().Heard(tlink::OFF_POLL, 0xFF), 0u);

  EXPECT_EQ(good.legend(1), "OWN");
  EXPECT_THAT(plant.Tap(good, {1}), ElementsAre(".UV030,007"));
  EXPECT_EQ(good.lamp(1), ROUTED);
}

TEST(HostedPanels, LoseNoKeyOnAFullLineOfSlowPanels) {
  constexpr u8 PANELS = 16, SOURCES = 8;
  PolledPlant plant(key_panel_line(PANELS, false));
  std::vector<HostedPanel*> panels;
  for (u8 address = 1; address <= PANELS; ++address) {
    // The plant keeps its panels in a deque and only appends to it, so these pointers stay good
    // while more are plugged in.
    panels.push_back(&plant.Panel(address));
    panels.back()->SetAnswerTime(5ms);
  }
  for (u8 key = 1; key <= SOURCES; ++key) {
    for (HostedPanel* panel : panels) panel->Tap(key);
    const auto lit = [&](const HostedPanel* panel) { return panel->lamp(key) == ROUTED; };
    ASSERT_TRUE(plant.RunUntil([&] { return std::ranges::all_of(panels, lit); }, 1500ms)) << int{key};
  }
  plant.RunFor(100ms);  // The cards wait for their switching point; a tally does not.
  for (int output = 1; output <= PANELS; ++output) EXPECT_EQ(plant.InputAt(output), SOURCES);
}

TEST(HostedPanels, JoystickLatchesOrHoldsAndRestores) {
  const std::string layout = objects("jsMapping",
                                     {
                                         "jsMode = 1 jsDest = 1 jsSrc = 5 jsLevel = 3",
                                         "jsMode = 1 jsDest = 1 jsSrc = 6 jsLevel = 3",
                                         "jsMode = 2 jsDest = 2 jsSrc = 7 jsLevel = 1",
                                         "jsMode = 2 jsDest = 2 jsSrc = 8 jsLevel = 9",
                                     }) +
                             R"(numLevels = 4 obj Menu(1) { obj Btn(1) { bT = "Panel Lock" } })";
  PolledPlant plant(panel_line({{29, layout}}, "sc"));
  HostedPanel& panel = plant.Panel(1);
  plant.Command(".SV1,1");
  plant.Command(".SA1,2");
  plant.Tap(panel, {1});  // The panel's lock does not hold the joystick.

  // The contact closed last wins: 0b0011 gives source 6, and opening contact 2 falls back to 5.
  // Opening contact 1 instead changes nothing, as 6 is already routed. With both open, V and A get
  // back their own old sources, 1 and 2. Mode 2 latches, so opening contact 3 brings no tally.
  const std::pair<u8, Lines> steps[] = {
      {0b0001, {".UVA001,005"}},
      {0b0011, {".UVA001,006"}},
      {0b0001, {".UVA001,005"}},
      {0b0011, {".UVA001,006"}},
      {0b0010, {}},
      {0b0000, {".UV001,001", ".UA001,002"}},
      {0b0100, {".UV002,007"}},
      {0b0000, {}},
      {0b1000, {}},  // A level beyond the third.
  };
  for (const auto& [contacts, tallies] : steps) {
    panel.SetJoystick(contacts);
    EXPECT_EQ(plant.Hear(panel), tallies) << int{contacts};
  }
}

}  // namespace
}  // namespace zmx::test
