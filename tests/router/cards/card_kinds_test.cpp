/*
 * Loads one card of each kind against its simulated board and compares the registers that arrive
 * there, and the readings that come back, with worked values. A test first changes the shared
 * config and the model, because Load then polls, resets, configures and services the card in one
 * go. Written afterwards gives the latest value of a register, or -1 for one that was not written,
 * while record_blocks catches whole block writes in their order. The first two tests need no card
 * and feed SignalStatus and RateWatch directly.
 */
#include "router/cards/signal_status.h"
#include "tests/router/cards/card_rig.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using InputCard = CardRig;
using OutputCard = CardRig;
using XptCard = CardRig;
using MonitorCard = CardRig;

constexpr u16 DEFAULT_SETTINGS = 0x0C;  // Reclocked, 177 disabled, the standard detected.

// The values of each block that is written to one register space, after its first register.
void record_blocks(sim::FLinkBus& bus, u8 space, std::vector<std::vector<int>>& blocks) {
  // The tap holds a reference to blocks, so the vector must outlive the traffic it records. Byte 2
  // of a packet is the command, and the arguments run from byte 3 up to the last byte, which is
  // left out. Set the tap before Load, or the blocks of the first configuration are missed.
  bus.SetTap([space, &blocks](sim::ByteView packet) {
    const auto request = sim::parse_card_request({packet[2], {packet.begin() + 3, packet.end() - 1}});
    if (request->kind != sim::CardRequest::Kind::WRITE || request->space != space) return;
    blocks.push_back({request->first});
    blocks.back().insert(blocks.back().end(), request->values.begin(), request->values.end());
  });
}

TEST(SignalStatus, NamesARateOnlyWhenLocked) {
  // The rate code sits above the three low bits, which must be 2 for a rate to be named. 0x2A is
  // code 5 with low bits 2 and gives 1485; the same code with low bits 3 (0x2B) or 0 (0x28) gives
  // 0.
  for (const auto& [word, rate] :
       {std::pair{0x02, 143}, {0x2A, 1485}, {0x32, 2970}, {0x3A, 1}, {0x2B, 0}, {0x28, 0}})
    EXPECT_EQ(SignalStatus(word).Rate(), rate) << word;
}

// A rate raises the trap on its seventh equal reading, 6.6 s after the first, and the trap clears
// ten readings later. A change of rate starts the hold again, so in the second story the four H
// readings count for nothing. In the last story the second trap also restarts the clearing time:
// the single 'v' comes ten readings after the second '^'.
TEST(RateWatch, RaisesItsTrapForARateThatHasHeldAndClearsItLater) {
  // A reading of one input every 1.1 s: HD, SD or nothing. '^' raises the trap, and 'v' clears it.
  constexpr std::pair<std::string_view, std::string_view> STORIES[] = {
      {"HHHHHHHHHHHHHHHHHHH", "......^.........v.."},
      {"HHHHSSSSSSS", "..........^"},
      {"HHHHHH--------", ".............."},
      {"HHHHHHHSSSSSSSSSSSSSSSSS", "......^......^.........v"},
  };
  for (const auto& [readings, expected] : STORIES) {
    RateWatch watch;
    u32 now = 0;
    std::string traps;
    for (const char reading : readings) {
      RateWatch::Rates rates{};
      // Only the last input changes. The others keep their value-initialised rate, so a trap can
      // come from this input alone, and the end of the array is covered too.
      rates.back() = reading == 'H' ? 1485 : reading == 'S' ? 270 : RATE_NO_LOCK;
      const std::optional<bool> trap = watch.Update(rates, now += 1100);
      // An empty result means no change, true raises the trap and false clears it.
      traps += !trap ? '.' : *trap ? '^' : 'v';
    }
    EXPECT_EQ(traps, expected) << readings;
  }
}

// Config is indexed by the router's input number, the card's registers by channel: input 18 is
// channel 0 of this card and input 35 is channel 17.
TEST_F(InputCard, GetsTheSettingsOfItsOwnInputs) {
  config.inputEqualisationOff[18] = config.inputEqualisationOff[35] = 1;
  config.inputReclocking[19] = config.inputDisable177[19] = 0;
  config.inputAutoBypass[20] = config.inputSlewRate[20] = 1;
  config.inputForceStd[20] = 6;
  config.inputTimingPlane[20] = 3;
  config.inputForceStd[21] = 200;  // Must not spill into the other settings.
  config.redundantXpts = CZMXFrameConfig::REDUNDANT_XPTS_AUTO;
  Load(input, INPUT_SLOT);

  // Channel 0 sets bit 8 of the first word and channel 17 sets bit 0 of the second, as nine
  // channels to a word with the lowest channel on top would give.
  EXPECT_THAT(Written(INPUT_SLOT, 2, 0, 2), ElementsAre(0x100, 0x001));
  // Channel 2 shows the packing. Forced standard 6 is sent as 5 in bits 4-6 and clears bit 3,
  // timing plane 3 fills bits 8-9, and the auto-bypass and slew-rate flags take bits 1 and 7:
  // 0x3D6. The 200 of channel 3 ends as 7 in the same three bits, so nothing reaches bit 7 or
  // above.
  EXPECT_THAT(Written(INPUT_SLOT, 32, 0, 4), ElementsAre(DEFAULT_SETTINGS, 0x009, 0x3D6, 0x074));
  EXPECT_THAT(Written(INPUT_SLOT, 3, 2, 20),
              ElementsAre(0, 0, 1, 1, 0, 1, 0, 1, 1, 96, 0, 172, 1, 157, 0, 145, 0, 0, 0, 0));
  EXPECT_THAT(Written(INPUT_SLOT, 33, 18), ElementsAre(1));
  EXPECT_THAT(owner->refreshed_inputs, ElementsAre(Range(18, 35)));

  // The register holds 1 while no monitor destination is set, drops to 0 when one is set and must
  // return to 1 when it is cleared.
  board.Run([&] { input.SetMonitorDestination(1729, nullptr); });
  EXPECT_THAT(Written(INPUT_SLOT, 33, 18), ElementsAre(0));
  board.Run([&] { input.ClearMonitorDestination(nullptr); });
  EXPECT_THAT(Written(INPUT_SLOT, 33, 18), ElementsAre(1));
}

TEST_F(InputCard, ReportsItsRates) {
  // The simulator counts inputs from 1, so its input 20 is channel 1 of this card and its input 36
  // is channel 17. Channels 18 and -1 lie outside the card and must read as 0.
  board.cards().SetInputRate(20, sim::Rate::SD_270);
  board.cards().SetInputRate(36, sim::Rate::NO_SIGNAL);
  Load(input, INPUT_SLOT);
  Poll(input, 2);
  for (const auto& [channel, rate] : {std::pair{0, 1485}, {1, 270}, {17, 0}, {18, 0}, {-1, 0}})
    EXPECT_EQ(input.GetInputRate(channel), rate) << channel;
}

TEST_F(InputCard, IsTooHotFromTheSecondHotReadingUntilItHasCooledByTheTolerance) {
  Load(input, INPUT_SLOT);
  EXPECT_EQ(input.GetCardTemperatureSample().value, 250) << "not yet read";

  struct Step {
    u16 reading, shown, sample;
  };
  // The limit is 60 and the owner's tolerance is 5. The lone 99 is held back and the 58 after it
  // resets the count; 60 is then the first hot reading and 61 the second, which raises the alarm.
  // 56 is still above 60 - 5, so the alarm stays until 55. While it lasts, the sample is 250
  // although the shown temperature is the real one.
  for (const Step step : {Step{59, 59, 59},
                          {99, 59, 59},
                          {58, 58, 58},
                          {60, 58, 58},
                          {61, 61, 250},
                          {56, 56, 250},
                          {55, 55, 55}}) {
    model(INPUT_SLOT).SetTemperature(step.reading);
    // Two polls bring one new temperature reading. If they brought two, the 99 would already count
    // as a second hot reading.
    const u16 status = Poll(input, 2);
    EXPECT_EQ(input.GetCardTemperature(), step.shown) << step.reading;
    EXPECT_EQ(input.GetCardTemperatureSample().value, step.sample) << step.reading;
    EXPECT_EQ((status & STATUS_OVER_TEMPERATURE) != 0, step.sample == 250) << step.reading;
  }

  // The card still reads 55, which is hot against the new limit. Four polls give the two hot
  // readings that the alarm needs.
  input.SetCardTemperatureMax(50);
  EXPECT_NE(Poll(input, 4) & STATUS_OVER_TEMPERATURE, 0);
  EXPECT_EQ(input.GetCardTemperatureMax(), 50);
}

// The rig configures outputs only for the card in OUTPUT_SLOT. The neighbour's model would be
// running had any query reached it.
TEST_F(OutputCard, IsNeverQueriedWithoutConfiguredOutputs) {
  Place(output, OUTPUT_SLOT + 1);
  EXPECT_EQ(Poll(output), STATUS_NO_VALID_ANSWER);
  EXPECT_FALSE(model(OUTPUT_SLOT + 1).running());
}

TEST_F(OutputCard, GetsItsOwnSettingsAndThoseOfEveryInput) {
  config.outputSlewRate[19] = config.fixedSlewRate[19] = config.outputHighDrive[19] = 1;
  config.inputTimingPlane[216] = 1;
  config.inputTimingPlane[1151] = 2;
  model(OUTPUT_SLOT).SetTemperatureMaximum(70);
  Load(output, OUTPUT_SLOT);

  // Registers 0-17 hold the settings of the channels and 18-35 their fixed settings, so output 19
  // shows up in registers 1 and 19, and register 36 stays unwritten.
  EXPECT_THAT(Written(OUTPUT_SLOT, 32, 0, 2), ElementsAre(DEFAULT_SETTINGS, 0x8C));
  EXPECT_THAT(Written(OUTPUT_SLOT, 32, 18, 2), ElementsAre(0, 0x50));
  EXPECT_THAT(Written(OUTPUT_SLOT, 32, 36), ElementsAre(-1));
  // Input settings are spread over spaces 33 to 40, 144 to a space. Input 216 is 144 + 72,
  // register 72 of space 34, and input 1151 is 7 * 144 + 143, the last register of space 40. The
  // timing plane goes into bits 8-9.
  EXPECT_THAT(Written(OUTPUT_SLOT, 34, 71, 2), ElementsAre(DEFAULT_SETTINGS, 0x10C));
  EXPECT_THAT(Written(OUTPUT_SLOT, 40, 143, 2), ElementsAre(0x20C, -1));
  EXPECT_THAT(owner->refreshed_outputs, ElementsAre(Range(18, 35)));
  EXPECT_THAT(owner->capabilities, ElementsAre(Range(18, 3)));
  EXPECT_EQ(output.GetCardTemperatureMax(), 70);
}

TEST_F(OutputCard, AtDoubleDensityServesASecondGroupAFrameHigher) {
  model(OUTPUT_SLOT).identity().outputs = 36;
  // Twenty outputs are the usual 18 plus two of the second group, which starts 576 higher: 594 and
  // 595.
  config.SetOutputCardOutputs(0, 1, 20);
  config.outputSlewRate[595] = config.fixedReclocking[595] = 1;
  Load(output, OUTPUT_SLOT);
  Poll(output);

  EXPECT_THAT(owner->refreshed_outputs, ElementsAre(Range(18, 35), Range(594, 595)));
  EXPECT_THAT(Written(OUTPUT_SLOT, 80, 33), ElementsAre(0));
  // The second group repeats the layout of the first from register 36 on, so output 595 has its
  // settings in 37 and its fixed settings in 55.
  EXPECT_THAT(Written(OUTPUT_SLOT, 32, 37), ElementsAre(0x8C));
  EXPECT_THAT(Written(OUTPUT_SLOT, 32, 55), ElementsAre(1));
  EXPECT_EQ(output.GetCardTemperature(), 35);
  for (const auto& [number, channel] :
       {std::pair{17, -1}, {35, 17}, {36, -1}, {594, 18}, {611, 35}, {612, -1}})
    EXPECT_EQ(output.GetChannel(number), channel) << number;

  // The model still reports 36 outputs. The configured number alone takes the second group away.
  config.SetOutputCardOutputs(0, 1, 18);
  Load(output, OUTPUT_SLOT);
  EXPECT_THAT(Written(OUTPUT_SLOT, 80, 33), ElementsAre(1));
  EXPECT_FALSE(output.HasOutput(594));
}

// The configuration asks for 36 outputs but the board reports fewer, so what follows its own
// status words must not be taken for more channels. 0x2A as a status word would decode to 1485,
// which makes such a mistake visible.
TEST_F(OutputCard, DecodesNoMoreOutputsThanTheBoardHas) {
  config.SetOutputCardOutputs(0, 1, 36);
  model(OUTPUT_SLOT).SetTemperature(0x2A);  // As a status word it would be a locked signal.
  // Counted from 1, so this is output 19 and channel 1.
  board.cards().SetBypassed(20, true);
  Load(output, OUTPUT_SLOT);
  Poll(output, 2);

  EXPECT_FALSE(output.IsBypassed(0));
  EXPECT_TRUE(output.IsBypassed(1));
  for (int channel = 18; channel < 36; ++channel) EXPECT_EQ(output.GetOutputRate(channel), 0) << channel;
  EXPECT_EQ(output.GetCardTemperature(), 0x2A);
}

// Each input of the crosspoint has a two-byte entry, high byte first, that holds its output plus
// one, so that 0 can mean unused. Inputs count from 1 here, so input 11 is entry 10.
TEST_F(XptCard, GetsItsMapInBlocksThatStartAtAUsedInput) {
  config.SetRoute(299, CZMXFrameConfig::ROUTE_REDUNDANT, 3, 11, 0);
  config.SetRoute(300, CZMXFrameConfig::ROUTE_REDUNDANT, 3, 11, 0);
  config.SetRoute(6, CZMXFrameConfig::ROUTE_REDUNDANT, 3, 41, 0);
  config.SetRoute(7, CZMXFrameConfig::ROUTE_REDUNDANT, 3, 575, 0);
  config.SetRoute(8, CZMXFrameConfig::ROUTE_MAIN, 1, 100, 0);
  std::vector<std::vector<int>> blocks;
  record_blocks(board.flink(0), 54, blocks);
  Load(xpt, XPT_SLOT);

  // A block carries 31 entries after its first register. Output 299 is sent as 300, the bytes 1
  // and 44. Input 41 is entry 40, the last of this block, which puts its 7 at index 62. Entry 574
  // starts a block of its own that stops at the 576th entry.
  std::vector<int> first_users(63), second_users(63);
  first_users[0] = second_users[0] = 10;
  first_users[1] = second_users[1] = 1;
  first_users[2] = 44;
  second_users[2] = 45;
  first_users[62] = 7;
  // Input 11 is the only one with two outputs, so the pass for second users is a single block.
  // Output 8 is routed through another crosspoint and must not appear.
  EXPECT_THAT(blocks, ElementsAre(first_users, ElementsAre(574, 0, 8, 0, 0), second_users));

  EXPECT_EQ(xpt.GetOtherOutput(11, 299), 300);
  EXPECT_EQ(xpt.GetOtherOutput(11, 300), 299);
  // Input 41 has no second output, and 0 and 577 lie outside the crosspoint's 576 inputs.
  for (const u16 alone : {0, 41, 577}) EXPECT_EQ(xpt.GetOtherOutput(alone, 6), -1);
  EXPECT_THAT(Written(XPT_SLOT, 53, 0), ElementsAre(-1));
  EXPECT_THAT(Written(XPT_SLOT, 55, 0, 3), ElementsAre(1, 50, 70));
  EXPECT_THAT(owner->refreshed_outputs, ElementsAre(Range(0, 99)));
}

TEST_F(XptCard, GetsEverySignalsTimingPlane) {
  config.outputTimingPlane[1] = config.inputTimingPlane[1150] = 3;
  config.outputTimingPlane[1727] = 2;
  config.fixedTimingPlane[577] = config.fixedTimingPlane[1727] = 1;
  config.SetXptCardInfo(0, 2, 288, CZMXFrameConfig::XPT_CARD_OUTPUTS);
  Load(xpt, XPT_SLOT);
  Load(monitor, MONITOR_SLOT);

  // Planes are packed four to a register, two bits each, lowest signal in the lowest bits: output
  // 1 gives 3 << 2, and output 1727 gives 2 << 6 in register 431.
  EXPECT_THAT(Written(XPT_SLOT, 33, 0), ElementsAre(0x0C));
  EXPECT_THAT(Written(XPT_SLOT, 33, 431, 2), ElementsAre(0x80, -1));
  EXPECT_THAT(Written(XPT_SLOT, 32, 287, 2), ElementsAre(0x30, -1));
  // Fixed planes take one bit each, eight to a register, so output 577 is bit 1 of register 72.
  EXPECT_THAT(Written(XPT_SLOT, 34, 72), ElementsAre(0x02));
  EXPECT_THAT(Written(XPT_SLOT, 34, 215, 2), ElementsAre(0x80, -1));
  EXPECT_THAT(Written(XPT_SLOT, 53, 0), ElementsAre(0));
  // The monitor card's tables end earlier, after 1152 signals: 288 registers of four and 144
  // registers of eight.
  EXPECT_THAT(Written(MONITOR_SLOT, 33, 287, 2), ElementsAre(0, -1));
  EXPECT_THAT(Written(MONITOR_SLOT, 34, 143, 2), ElementsAre(0, -1));
}

TEST_F(XptCard, ReportsItsReadingsAndStaysTooHotUntilReset) {
  Load(xpt, XPT_SLOT);
  model(XPT_SLOT).SetTemperature(60);
  EXPECT_EQ(Poll(xpt), STATUS_PRESENT);
  EXPECT_EQ(xpt.GetFanSpeed(1), 2000);
  EXPECT_FLOAT_EQ(xpt.GetVoltage(1), 2.5F);
  EXPECT_FLOAT_EQ(xpt.GetVoltage(2), 3.3F);

  // One reading above 60 is enough here, unlike on the input card, and the later 20 does not take
  // the alarm back. Only Reset does.
  for (const u16 degrees : {61, 20}) {
    model(XPT_SLOT).SetTemperature(degrees);
    EXPECT_EQ(Poll(xpt), STATUS_PRESENT | STATUS_OVER_TEMPERATURE);
  }
  board.Run([&] { xpt.Reset(); });
  EXPECT_EQ(Poll(xpt), STATUS_PRESENT);
}

TEST_F(XptCard, PassesReadingsToItsPartnerOnlyWhenItIsAFullSquare) {
  model(XPT_SLOT + 1).Query();
  // The half-size card has to come first. Registers keep what was written, so after a full square
  // the -1 could no longer be seen.
  for (const u16 outputs : {288, 576}) {
    model(XPT_SLOT).identity().outputs = outputs;
    Load(xpt, XPT_SLOT);
    Poll(xpt);
    EXPECT_EQ(Written(XPT_SLOT + 1, 35, 0, 2), (outputs == 576 ? std::vector{35, 250} : std::vector{-1, -1}));
  }
}

TEST_F(MonitorCard, GetsTheBusWiringInTwoBlocksAndAMarker) {
  config.SetMonitorCardType("ZMX4MON");
  config.SetInputMonitorDest(1731, 0);
  config.SetInputMonitorDest(5, 7);
  std::vector<std::vector<int>> blocks;
  record_blocks(board.flink(0), 56, blocks);
  Load(monitor, MONITOR_SLOT);

  ASSERT_THAT(blocks, ElementsAre(testing::SizeIs(63), testing::SizeIs(3)));
  // Each block starts with its register, which is skipped, and the rest is joined into words, high
  // byte first. The 31 words of the first block and the one of the second make up a single table.
  std::vector<int> words;
  for (const std::vector<int>& block : blocks) {
    EXPECT_EQ(block[0], 0);
    for (size_t i = 1; i < block.size(); i += 2) words.push_back(block[i] << 8 | block[i + 1]);
  }
  words.erase(words.begin() + 3, words.begin() + 15);  // The monitors that are not configured.
  EXPECT_THAT(words, ElementsAreArray({8, 2046, 1,  0xFFFF, 2,  2, 2039, 2038, 2037, 2036,
                                       2, 32,   33, 34,     35, 2, 48,   49,   50,   51}));
  EXPECT_THAT(Written(MONITOR_SLOT, 57, 0), ElementsAre(0));
}

TEST_F(MonitorCard, ReleasesOnlyTheSlotsThatShowACard) {
  Load(monitor, MONITOR_SLOT);
  board.Run([&] {
    // The two cards differ only in kind. A comparison by number alone would release slot 5 as
    // well.
    const MonitoredCard as_input = {MonitorKind::INPUT, 4, 0};
    const MonitoredCard as_output = {MonitorKind::OUTPUT, 4, 0};
    EXPECT_TRUE(monitor.SetBusEntry(2, as_input));
    EXPECT_TRUE(monitor.SetBusEntry(5, as_output));
    EXPECT_FALSE(monitor.SetBusEntry(6, as_input));
    EXPECT_TRUE(monitor.ClearBusEntries(as_input, nullptr));
    EXPECT_FALSE(monitor.HasBusEntry(as_input));
    EXPECT_TRUE(monitor.HasBusEntry(as_output));
  });
  EXPECT_THAT(Written(MONITOR_SLOT, 52, 1), ElementsAre(3));
}

}  // namespace
}  // namespace zmx::test
