/*
 * Parses configuration text into a CZMXFrameConfig and checks the resulting record, field by field
 * or through its checksum. The fixture gives the board a network address and builds a default
 * record; its Load then fills a second record from a text and brings that record's checksum up to
 * date. A checksum equal to the default one means that the text changed nothing, which is how
 * ignored entries and stray writes are noticed. Objects and signals are numbered from 1 in the
 * text, while the record's arrays are indexed from 0.
 */
#include "router/config/config_parser.h"

#include <gmock/gmock.h>

#include <memory>

#include "net/netcfg.h"
#include "tests/support/board.h"
#include "tests/support/kvml.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using C = CZMXFrameConfig;

// Some values do not arrive as written: monitorCard = 5 ends as a monitorCount of 4, subFrameCount
// = 1 is raised to 2 by SubFrame(2), and the gateway lacks its last octet. The garbling test
// starts from this text too, so an edit here also changes what that test feeds to the parser.
constexpr char EVERY_KEY[] = R"(
obj Configsettings() { fromConfdesk = 1 systemName = "North" }
obj KnownFrames() { obj ZMX() {
  obj RouterConfig() {
    InputSize = 1152 OutputSize = 1160 redundantControl = 0 redundantXpts = 2 psuBricks = 3
    monitorCard = 5 monitorCardType = "ZMX2MON" subFrameCount = 1
  }
  obj NetworkSettings() { baseCardIp = "1.2.3.4" cardGateway = "192.168.1" }
  obj KnownDefaults() {
    defTimingPlane = 3 inputEqualisation = 0 outputReclocking = 0 autoBypass = 7 disable177 = 0
    forceOutputStd = 6 outputSlewRate = 1
  }
  obj KnownTimingPlanes() { timingPlanes = 4 obj TimingPlane(2) { ref = 1 format = 0 switchPoint = 9 offset = 500 } }
  obj KnownExceptions() {
    obj Exception(1) {
      exceptionType = "Output Reclocking" exceptionValue = 1
      exceptionInputStart = 2 exceptionInputStop = 3 exceptionOutputStart = 15 exceptionOutputStop = 18
    }
    obj Exception(2) {
      exceptionType = "Xpt Redundancy Output Priority" exceptionValue = 0
      exceptionOutputStart = 7 exceptionOutputStop = 7
    }
    obj Exception(3) { exceptionType = "Enable High Drive" exceptionValue = 1 }
  }
  obj KnownCards() {
    obj SubFrame(2) {
      SubFrameAddress = 9
      obj NetNode(9) { IpAddress = "172.16.0.5" }
      obj OutputCard(32) { Outputs = 36 }
      obj XptCard(5) { Inputs = 576 Outputs = 288 }
    }
  }
  obj KnownMonitoringDests() { obj OutputMonitor(1) { monDst = 1157 } obj InputMonitor(8) { monDst = 1158 } }
  obj KnownRouteMap() { obj DST(10) { route = "3,4,17,18" routeEI = "5 6 0 576" } }
} }
)";

// The signals, from 1, whose setting differs from the default.
std::vector<int> changed(const auto& attribute, const auto& defaults) {
  // The loop's bound comes from attribute alone, so defaults must be at least as long. Index 1150
  // is returned as 1151, the number that the text uses for the same signal.
  std::vector<int> signals;
  for (size_t i = 0; i < attribute.size(); ++i)
    if (attribute[i] != defaults[i]) signals.push_back(static_cast<int>(i) + 1);
  return signals;
}

class FrameConfigFile : public testing::Test {
 protected:
  FrameConfigFile() {
    board_.Run([] {
      netcfg_set_ip("10.10.0.201", NETWORK_BACKPLANE_B);
      netcfg_set_netmask("255.255.255.0", NETWORK_BACKPLANE_B);
    });
    defaults_->SetDefaults();
    defaults_->ComputeChecksum();
  }

  // Returns the parser's verdict but computes the checksum whether or not the parser succeeded, so
  // GetChecksum describes the record as it now stands. Successive loads in one test share the
  // parser and the record, so anything left over from an earlier text would show up in the later
  // result.
  bool Load(std::string_view text) {
    TextStream stream(text);
    bool loaded = false;
    board_.Run([&] { loaded = parser_->Load(stream, config_.get()); });
    config_->ComputeChecksum();
    return loaded;
  }

  // Puts the quotes around the type and appends the keys as they are. It returns void because
  // ASSERT_TRUE leaves the function with a plain return; a failed load therefore ends this helper,
  // but not the test that called it.
  void LoadException(std::string_view type, std::string_view keys) {
    ASSERT_TRUE(
        Load("obj Exception(1) { exceptionType = \"" + std::string(type) + "\" " + std::string(keys) + "}"));
  }

  Board board_;
  std::unique_ptr<ConfigParser> parser_ = std::make_unique<ConfigParser>();
  std::unique_ptr<C> config_ = std::make_unique<C>();
  std::unique_ptr<C> defaults_ = std::make_unique<C>();
  // Must stay declared after config_, since members are initialised in declaration order. Pointing
  // config_ at another record would leave this reference dangling, so loads refill the same one.
  const C& c = *config_;
};

TEST_F(FrameConfigFile, EveryKeyReachesTheRecord) {
  ASSERT_TRUE(Load(EVERY_KEY));
  EXPECT_EQ(c.systemName, "North");
  EXPECT_EQ(c.InputSize, 1152);
  EXPECT_EQ(c.OutputSize, 1160);
  EXPECT_EQ(c.monitorCount, 4);
  EXPECT_EQ(c.subFrameCount, 2);
  // The missing fourth octet of "192.168.1" counts as 0.
  EXPECT_EQ(c.cardGateway, 0xC0A80100u);
  EXPECT_EQ(c.cardIp[1][0x00], 0xAC100005u);
  EXPECT_EQ(c.cardIp[1][0x01], 0x0A0A0000u + 110);
  EXPECT_EQ(c.xptCardInfo[1][1].outputs, 288);
  // InputMonitor(8) with monDst = 1158 is read back as index 7 with destination 1157, both one
  // lower than in the text.
  EXPECT_EQ(c.GetInputMonitorDest(7), 1157);
  EXPECT_EQ(c.GetDefaultTimingPlaneRef(), 1);
  // A route lists main card, redundant card, main input and redundant input, so "3,4,17,18" has 18
  // as its redundant input. The next check reads routeEI = "5 6 0 576", whose main input is 0:
  // card 0 is reported although the text names card 5.
  EXPECT_EQ(c.GetRoute(9, C::ROUTE_REDUNDANT, 0).input, 18);
  EXPECT_EQ(c.GetRouteXptCard(9, C::ROUTE_MAIN, 1), 0);

  // These cover all the other fields. Both were worked out apart from the firmware, from the agreed layout.
  EXPECT_EQ(defaults_->GetChecksum(), 0x55D4);
  EXPECT_EQ(c.GetChecksum(), 0x48E7);
}

// Both ranges run past the end of their tables: inputs 1151 to 1200 may touch just 1151 and 1152,
// and outputs 1727 to 2000 just 1727 and 1728. Where a row names both an output array and a fixed
// set, the range must mark the outputs in both; a null column is one that must not change. A row's
// value has to differ from the default, or changed() would find nothing. The slew rate of 256
// would become 0 if it were cut to eight bits.
TEST_F(FrameConfigFile, ExceptionsApplyToTheirRangesAndFixTheOutputs) {
  const struct {
    const char* type;
    int value;
    InputAttribute C::*inputs;
    OutputAttribute C::*outputs;
    OutputSet C::*fixed;
  } cases[] = {
      {"Timing Plane", 2, &C::inputTimingPlane, &C::outputTimingPlane, &C::fixedTimingPlane},
      {"Input Equalisation", 0, &C::inputEqualisationOff, nullptr, nullptr},
      {"Output Reclocking", 0, &C::inputReclocking, &C::outputReclocking, &C::fixedReclocking},
      {"Auto Reclocker Bypass", 1, &C::inputAutoBypass, &C::outputAutoBypass, &C::fixedAutoBypass},
      {"Disable 177 Mode", 0, &C::inputDisable177, &C::outputDisable177, &C::fixedDisable177},
      {"Force Output Standard", 5, &C::inputForceStd, &C::outputForceStd, &C::fixedStandard},
      {"Output Slew Rate", 256, &C::inputSlewRate, &C::outputSlewRate, &C::fixedSlewRate},
      {"Force Fixed Output Timing Plane", 1, nullptr, nullptr, &C::fixedTimingPlane},
      {"Force Fixed Output Reclocking", 1, nullptr, nullptr, &C::fixedReclocking},
      {"Force Fixed Output Auto Bypass", 1, nullptr, nullptr, &C::fixedAutoBypass},
      {"Force Fixed Output Disable 177", 1, nullptr, nullptr, &C::fixedDisable177},
      {"Force Fixed Output Standard", 1, nullptr, nullptr, &C::fixedStandard},
      {"Force Fixed Output Slew Rate", 1, nullptr, nullptr, &C::fixedSlewRate},
      {"Xpt Redundancy Output Priority", 0, nullptr, &C::outputXptPriority, nullptr},
      {"Enable High Drive", 1, nullptr, &C::outputHighDrive, nullptr},
  };
  for (const auto& [type, value, inputs, outputs, fixed] : cases) {
    SCOPED_TRACE(type);
    LoadException(type,
                  "exceptionInputStart = 1151 exceptionInputStop = 1200 exceptionOutputStart = 1727 "
                  "exceptionOutputStop = 2000 exceptionValue = " +
                      std::to_string(value));
    if (inputs != nullptr) {
      EXPECT_THAT(changed(c.*inputs, (*defaults_).*inputs), ElementsAre(1151, 1152));
      (*config_).*inputs = (*defaults_).*inputs;
    }
    // The braced list compiles only while outputs and fixed have one type, so OutputAttribute and
    // OutputSet must remain two names for the same type.
    for (const auto attribute : {outputs, fixed}) {
      if (attribute == nullptr) continue;
      EXPECT_THAT(changed(c.*attribute, (*defaults_).*attribute), ElementsAre(1727, 1728));
      (*config_).*attribute = (*defaults_).*attribute;
    }
    // The arrays named in the row are back at their defaults here, so a checksum that still
    // differs points to a write elsewhere in the record. It is computed again because the arrays
    // were assigned after Load.
    config_->ComputeChecksum();
    EXPECT_EQ(c.GetChecksum(), defaults_->GetChecksum()) << "it changed something else too";
  }
}

// Without range keys the exception acts as a new default: defTimingPlane itself takes the value,
// along with the inputs and outputs. The fixed set stays clear because no output was singled out.
TEST_F(FrameConfigFile, AnExceptionWithoutRangesIsForEverySignalAndFixesNone) {
  LoadException("Timing Plane", "exceptionValue = 2");
  EXPECT_EQ(c.defTimingPlane, 2);
  EXPECT_THAT(c.inputTimingPlane, testing::Each(2));
  EXPECT_THAT(c.outputTimingPlane, testing::Each(2));
  EXPECT_THAT(c.fixedTimingPlane, testing::Each(0));
}

TEST_F(FrameConfigFile, IgnoresWhatWouldTakeTheRouterOutOfItsTables) {
  const auto exception = [](const char* keys) {
    return "obj Exception(1) { exceptionType = " + std::string(keys) + "}";
  };
  // Some numbers would look valid if cut to a smaller type: 257 becomes 1 in eight bits, 65537
  // becomes 1 in sixteen. Others sit just past a limit: timing planes are 1 to 4 as objects but 0
  // to 3 as values, an output card has at most 36 outputs, and a route's input goes up to 576. An
  // exception is dropped if its type differs in case, its value is absent, or its range is
  // reversed or lacks a stop.
  const std::string texts[] = {
      "Outputs = 18 obj Unknown(1) { Outputs = 18 } obj OutputCard(1) { Inputs = 18 }",
      "obj RouterConfig() { subFrameCount = 0 subFrameCount = 3 OutputSize = 5000 }",
      "obj SubFrame(3) { SubFrameAddress = 1 obj OutputCard(1) { Outputs = 18 } }",
      "obj SubFrame(257) { obj NetNode(1) { IpAddress = 1 } } obj SubFrame() { SubFrameAddress = 1 }",
      "obj TimingPlane(1) { ref = 2 } obj TimingPlane(0) { offset = 1 } obj TimingPlane(5) { format = 1 }",
      "obj KnownDefaults() { defTimingPlane = 4 }",
      R"(obj OutputCard(1) { Outputs = 37 } obj OutputCard(33) { Outputs = 18 } obj NetNode(73) { IpAddress = 1 })",
      "obj XptCard(0) { Outputs = 1 } obj XptCard(7) { Inputs = 1 }",
      "obj InputMonitor(9) { monDst = 5 } obj OutputMonitor(1) { monDst = 0 }",
      R"(obj DST(1745) { route = "1,2,3,4" } obj DST(65537) { route = "1,2,3,4" } obj DST(1) { route = "1,2,0,577" })",
      exception(R"("Timing Plane" exceptionValue = 4)"),
      exception(R"("Timing Plane" exceptionValue = 4 exceptionOutputStart = 1 exceptionOutputStop = 2)"),
      exception(R"("Timing plane" exceptionValue = 1)"),
      exception(R"("Timing Plane")"),
      exception(R"("Timing Plane" exceptionValue = 1 exceptionInputStart = 1)"),
      exception(R"("Timing Plane" exceptionValue = 1 exceptionInputStart = 9 exceptionInputStop = 5)"),
      exception(R"("Xpt Redundancy Output Priority" exceptionValue = 1)"),
  };
  for (const std::string& text : texts) {
    // A bad entry is skipped and does not fail the load, so the result is still true.
    EXPECT_TRUE(Load(text)) << text;
    EXPECT_EQ(c.GetChecksum(), defaults_->GetChecksum()) << text;
    // The size of 5000 is held to the maximum, which is also the default, so the same value is
    // right for the texts that do not mention OutputSize.
    EXPECT_EQ(c.OutputSize, MAX_ZMX_TOTAL_DESTS) << text;
  }
}

TEST_F(FrameConfigFile, TheOrderOfObjectsMattersButNotTheFileBefore) {
  // A closed SubFrame stays the current one until the next is opened, so this card belongs to the
  // second subframe.
  ASSERT_TRUE(Load("obj SubFrame(1) {} obj SubFrame(2) {} obj OutputCard(1) { Outputs = 18 }"));
  EXPECT_EQ(c.outputCardInfo[1][0].outputs, 18);
  // The card now comes before any SubFrame and must land in the first one, not in the second,
  // where the previous load ended.
  ASSERT_TRUE(Load("obj OutputCard(1) { Outputs = 18 } obj SubFrame(1) {}"));
  EXPECT_EQ(c.outputCardInfo[0][0].outputs, 18);
  EXPECT_EQ(c.subFrameCount, 1);
  // The count follows the highest subframe number, not the last one read.
  ASSERT_TRUE(Load("obj SubFrame(2) {} obj SubFrame(1) {}"));
  EXPECT_EQ(c.subFrameCount, 2);

  // Setting monitorCard to 0 shuts out the monitors that come after it, but the destination
  // already read stays.
  ASSERT_TRUE(
      Load("obj InputMonitor(1) { monDst = 5 } obj RouterConfig() { monitorCard = 0 }"
           "obj InputMonitor(2) { monDst = 6 }"));
  EXPECT_EQ(c.GetInputMonitorDest(0), 4);
  EXPECT_EQ(c.GetInputMonitorDest(1), C::NO_MONITOR_DEST);
}

// Destinations 1, 2 and 1728 name input 9 of card 3. The map has room for two users of an input,
// the first in row 0 and the last in row 1, so destination 2 appears in neither. Destination 1729
// names input 1 of the same card, but it lies past the 1728 outputs that the map covers, so input
// 1 stays unused.
TEST_F(FrameConfigFile, ACrosspointInputKeepsItsFirstAndItsLastUser) {
  ASSERT_TRUE(Load(R"(obj DST(1) { route = "1,3,5,9" } obj DST(2) { routeEI = "2,131,5,9" }
                      obj DST(1728) { route = "2,3,6,9" } obj DST(1729) { route = "3,3,1,1" })"));
  C::XptInputMap map;
  ASSERT_TRUE(c.GetXptCardInputMap(3, map));
  EXPECT_THAT(changed(map[0], C::XptInputMap{}[0]), ElementsAre(9));
  EXPECT_EQ(map[0][8], 1);
  EXPECT_EQ(map[1][8], 1728);
  // Cards are numbered 1 to 6, so 0 and 7 fall just outside.
  EXPECT_FALSE(c.GetXptCardInputMap(0, map));
  EXPECT_FALSE(c.GetXptCardInputMap(7, map));
}

TEST_F(FrameConfigFile, TheStudioGivesEveryOutputTwoPathsOfItsOwn) {
  ASSERT_TRUE(Load(studio_files().at("FrameConfig.kvml")));
  // Counts the crosspoint inputs that carry each of the 576 outputs. Two apiece are expected, and
  // an empty row 1 on each card shows that no input is shared. A destination above 576 makes at()
  // throw instead of writing past the vector.
  std::vector<int> paths(576);
  for (u32 card = 1; card <= MAX_ZMX_XPT_IDS; ++card) {
    C::XptInputMap map;
    c.GetXptCardInputMap(card, map);
    for (const u16 output : map[0])
      if (output != 0) ++paths.at(output - 1u);
    EXPECT_THAT(map[1], testing::Each(0));
  }
  EXPECT_THAT(paths, testing::Each(2));
  EXPECT_EQ(c.redundantXpts, C::REDUNDANT_XPTS_AUTO);
  EXPECT_EQ(c.GetOutputMonitorCard(3), 1);
  EXPECT_EQ(c.GetInputMonitorCard(4), 2);
}

// The result of Load is not checked, since a garbled text may be accepted or refused; either way
// the record must stay within its limits. The fixed seed makes a failing text come up again on the
// next run.
TEST_F(FrameConfigFile, NoGarbledFileGivesARecordThatTheRouterCannotUse) {
  std::mt19937 random(1);
  for (int i = 0; i < 150; ++i) {
    const std::string text = garbled(EVERY_KEY, random);
    Load(text);
    ASSERT_LE(c.OutputSize, MAX_ZMX_TOTAL_DESTS) << text;
    ASSERT_TRUE(c.subFrameCount == 1 || c.subFrameCount == 2) << text;
    ASSERT_LE(std::ranges::max(c.ref), 1) << text;
    ASSERT_LT(std::ranges::max(c.outputTimingPlane), MAX_ZMX_TIMING_PLANES) << text;
    // Entry [1][31] is OutputCard(32) of the second subframe, the last one that the text can name.
    ASSERT_LE(c.outputCardInfo[1][31].outputs, MAX_ZMX_CARD_OUTPUTS) << text;
  }
}

}  // namespace
}  // namespace zmx::test
