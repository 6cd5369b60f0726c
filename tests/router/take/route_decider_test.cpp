/*
 * Drives the filing and release of takes by hand, without a board: a test sets the frame count,
 * files requests under it, then announces switching points and compares what comes out, in order.
 * Requests reach the decider either as the controller's own, under the current count, or as a
 * partner's, with a count for each reference. The fixture's decider collects releases in a list
 * that is emptied whenever it is read, so an expectation sees only what was released since the
 * last look. The remaining tests cover the startup table, the frame counter, the polled deadline
 * and the redundancy word on their own.
 */
#include "router/take/route_decider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "router/cards/polled_deadline.h"
#include "router/take/frame_counter.h"
#include "router/take/redundancy_word.h"
#include "router/take/startup_table.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

class Decider final : public CRouteDecider {
 public:
  using Released = std::vector<std::pair<int, int>>;

  Decider() { Init(); }

  void Frame(u32 count, TSwitchReference reference = REFERENCE_50HZ) { OnFrameSync(reference, count); }
  void File(TSrcDest destination, TSrcDest source, u32 priority = 0) {
    // No count is passed: the request falls under the one that the last call of Frame gave for the
    // destination's reference.
    SetXptRequest({destination, source}, LEVEL_VIDEO, priority);
  }
  bool Receive(TSrcDest destination, TSrcDest source, u32 priority, FrameCounts counts) {
    return ReceiveSetXpt({destination, source}, LEVEL_VIDEO, priority, counts);
  }
  Released SwitchPoint(u32 count, TSwitchReference reference = REFERENCE_50HZ) {
    OnSwitchPoint(reference, count);
    return TakeReleased();
  }
  // Requests that come too late are released without a switching point, so tests of those read the
  // list through this directly.
  Released TakeReleased() { return std::exchange(released_, {}); }

 private:
  void SendXptUpdate(TSrcDest output, TSrcDest source, TLevelIdx /*level*/, u32 /*priority*/) override {
    released_.emplace_back(output, source);
  }

  Released released_;
};

class RouteDecider : public testing::Test {
 protected:
  const std::unique_ptr<Decider> decider = std::make_unique<Decider>();
};

// The switching point of a request's own frame must not release it, for the partner may still file
// under that frame. With 25 frames, a request of frame 24 goes out at switching point 0.
TEST_F(RouteDecider, ReleasesAtTheFirstSwitchingPointPastTheFrameAllRoundTheSecond) {
  for (const TSwitchReference reference : {REFERENCE_50HZ, REFERENCE_60HZ}) {
    decider->SetSwitchingReference(7, reference);
    const u32 frames = frames_per_second(reference);
    for (u16 frame = 0; frame < frames; ++frame) {
      decider->Frame(frame, reference);
      decider->File(7, frame);
      EXPECT_THAT(decider->SwitchPoint(frame, reference), IsEmpty());
      EXPECT_TRUE(decider->HasRequest(7, LEVEL_VIDEO));
      EXPECT_THAT(decider->SwitchPoint((frame + 1) % frames, reference), ElementsAre(Pair(7, frame)));
      EXPECT_FALSE(decider->HasRequest(7, LEVEL_VIDEO));
    }
  }
}

// Output 1 goes to 11 because 0 beats 1, output 2 stays with 20 because 64 is weaker than 0, and
// output 3 goes to 31, the later of two equals.
TEST_F(RouteDecider, WithinAFrameTheLowerPriorityWinsAndOfEqualsTheLater) {
  decider->File(1, 10, 1);
  decider->File(1, 11, 0);
  decider->File(2, 20, 0);
  decider->File(2, 21, 64);
  decider->File(3, 30, 1);
  decider->File(3, 31, 1);
  EXPECT_THAT(decider->SwitchPoint(1), ElementsAre(Pair(1, 11), Pair(2, 20), Pair(3, 31)));
}

// The partner files the winner after its own earlier request, so both release in that order.
TEST_F(RouteDecider, TheWinnerTakesThePlaceThatItsControllerGaveIt) {
  decider->File(4, 40, 1);
  decider->File(5, 50, 0);
  // Beating 40 moves output 4 behind output 5. The weaker 51 that follows leaves 50 both its
  // source and its place.
  decider->File(4, 41, 0);
  decider->File(5, 51, 1);
  EXPECT_THAT(decider->SwitchPoint(1), ElementsAre(Pair(5, 50), Pair(4, 41)));
}

TEST_F(RouteDecider, CatchesUpInOrderAfterMissedSwitchingPoints) {
  // Tells the decider where releasing has got to, so that the point of frame 1 below covers frames
  // 23, 24 and 0 across the wrap. The request of frame 1 itself stays filed.
  decider->SwitchPoint(23);
  for (const u16 frame : {23, 24, 0, 1}) {
    decider->Frame(frame);
    decider->File(5, frame);
  }
  EXPECT_THAT(decider->SwitchPoint(1), ElementsAre(Pair(5, 23), Pair(5, 24), Pair(5, 0)));
}

TEST_F(RouteDecider, FilesAPartnersTakeUnderTheCountOfItsDestinationsReference) {
  decider->SetSwitchingReference(9, REFERENCE_60HZ);
  // Puts each reference one frame behind the partner's counts of 3 and 27, so neither take is
  // late. Output 8 then follows the 3 and output 9 the 27.
  decider->SwitchPoint(2);
  decider->SwitchPoint(26, REFERENCE_60HZ);
  EXPECT_TRUE(decider->Receive(8, 1, 1, {3, 27}));
  EXPECT_TRUE(decider->Receive(9, 2, 1, {3, 27}));
  EXPECT_THAT(decider->SwitchPoint(27, REFERENCE_60HZ), IsEmpty());
  EXPECT_THAT(decider->SwitchPoint(3), IsEmpty());
  EXPECT_THAT(decider->SwitchPoint(4), ElementsAre(Pair(8, 1)));
  EXPECT_THAT(decider->SwitchPoint(28, REFERENCE_60HZ), ElementsAre(Pair(9, 2)));
}

// A refresh carries the value that its sender had at frame 0; here it comes three switching points late.
TEST_F(RouteDecider, APartnersLateRequestCountsAtOnceUnlessALaterChangeHasBeenReleased) {
  constexpr u32 REFRESH = 64;
  // A request of frame 0 was due at switching point 1, which has passed by the end of this loop.
  for (const u16 frame : {0, 1, 2, 3}) decider->SwitchPoint(frame);
  EXPECT_TRUE(decider->Receive(7, 90, REFRESH, {0, 0}));
  EXPECT_THAT(decider->TakeReleased(), ElementsAre(Pair(7, 90)));
  decider->Frame(3);
  decider->File(7, 320);
  EXPECT_THAT(decider->SwitchPoint(4), ElementsAre(Pair(7, 320)));
  // A full round of 25 switching points, from 5 through 24 and on to 4: a request left behind in
  // any frame's slot would come out again here.
  for (u16 frame = 5; frame < 30; ++frame) EXPECT_THAT(decider->SwitchPoint(frame % 25), IsEmpty()) << frame;

  // Released at the switching point that was to release the late ones, with the priorities of one frame.
  decider->Frame(0);
  decider->File(8, 10, 1);
  decider->File(9, 20, REFRESH);
  decider->SwitchPoint(1);
  decider->Frame(1);
  decider->File(10, 30);
  for (const u16 frame : {2, 3}) decider->SwitchPoint(frame);
  // Output 8 was released for the same frame with the stronger priority 1, so 64 loses. Output 9
  // was released with 64, so 1 wins and goes out at once. Output 10 was released for frame 1,
  // which is later than frame 0, so not even priority 0 helps.
  EXPECT_FALSE(decider->Receive(8, 11, REFRESH, {0, 0}));
  EXPECT_TRUE(decider->Receive(9, 21, 1, {0, 0}));
  EXPECT_FALSE(decider->Receive(10, 31, 0, {0, 0}));
  EXPECT_THAT(decider->TakeReleased(), ElementsAre(Pair(9, 21)));

  // A partner's count a frame or two ahead is not late.
  EXPECT_TRUE(decider->Receive(11, 40, 1, {4, 0}));
  EXPECT_TRUE(decider->Receive(12, 50, 1, {5, 0}));
  EXPECT_THAT(decider->TakeReleased(), IsEmpty());
  // Switching point 4 is skipped, yet point 5 releases only the request of frame 4. That of frame
  // 5 waits for point 6.
  EXPECT_THAT(decider->SwitchPoint(5), ElementsAre(Pair(11, 40)));
  EXPECT_THAT(decider->SwitchPoint(6), ElementsAre(Pair(12, 50)));
}

TEST(StartupRouteTable, KeepsTheStrongestOfferUnlessTheSlotChangedLive) {
  const auto table = std::make_unique<TStartupRouteTable>();
  table->Offer(0, 10, LEVEL_VIDEO, 129);
  // The weaker 130 is refused. Further down 0 beats 129, and of two offers with 0 the later one
  // stands.
  table->Offer(0, 11, LEVEL_VIDEO, 130);
  EXPECT_EQ(table->Get(0, LEVEL_VIDEO), 10);
  table->Offer(0, 12, LEVEL_VIDEO, 0);
  table->Offer(0, 13, LEVEL_VIDEO, 0);
  EXPECT_EQ(table->Get(0, LEVEL_VIDEO), 13);
  // Fixing a slot withdraws the offer it held as well as refusing new ones, so Get has nothing to
  // return.
  table->Fix(0, LEVEL_VIDEO);
  table->Offer(0, 14, LEVEL_VIDEO, 0);
  EXPECT_EQ(table->Get(0, LEVEL_VIDEO), std::nullopt);
}

TEST(FrameCounter, CountsByItselfAfterThreeSecondsAndUntilTheHardwareMoves) {
  FrameCounter counter(REFERENCE_50HZ);
  for (int frame = 0; frame < 75; ++frame) {
    counter.OnFrame(7);
    EXPECT_EQ(counter.count(), 7);
  }
  // The software count goes on from the frozen 7 and wraps at 25: frame 76 gives 8, and frame 93
  // gives 0.
  for (int frame = 75; frame < 130; ++frame) {
    counter.OnFrame(7);
    EXPECT_EQ(counter.count(), (7 + frame) % 25);
  }
  counter.SetSoftwareCount(1);
  EXPECT_EQ(counter.count(), 1);
  // A hardware value other than the frozen 7 replaces the software count at once.
  counter.OnFrame(20);
  EXPECT_EQ(counter.count(), 20);
}

TEST(PolledDeadline, HasPassedEvenIfNobodyLookedForWeeks) {
  // The clock wraps 256 ms after this start, so the deadline itself lies beyond the wrap. Thirty
  // days are 2,592,000,000 ms, more than a signed 32-bit difference can hold, so a signed
  // comparison would take them for a time before the start.
  constexpr u32 START = 0xFFFFFF00;
  constexpr u32 DAY_MS = 86'400'000;
  PolledDeadline deadline;
  deadline.Start(START, 500);
  EXPECT_FALSE(deadline.Passed(START + 500));
  for (const u32 later : {501u, DAY_MS, 30 * DAY_MS}) EXPECT_TRUE(deadline.Passed(START + later)) << later;
}

// A card number of 0 means there is no word only if the mode cannot do without that card: shadow
// mode without a redundant card gives the same word as main mode, but without a main card it gives
// none.
TEST(RedundancyWord, ConnectsAndSelectsTheCardsOfEachMode) {
  const struct {
    RedundancyMode mode;
    u8 main;
    u8 redundant;
    std::optional<u16> word;
  } cases[] = {
      {MODE_MAN_MAIN, 1, 3, 0x09},
      {MODE_MAN_RED, 1, 3, 0x2C},
      {MODE_MAN_SHADOW, 1, 3, 0x29},
      {MODE_AUTO_MAIN, 5, 6, 0x92},
      {MODE_AUTO_RED, 5, 6, 0xB4},
      {MODE_AUTO_SHADOW, 5, 6, 0xB2},
      {MODE_MAN_SHADOW, 1, 0, 0x09},
      {MODE_MAN_RED, 0, 3, 0x24},
      {MODE_MAN_RED, 1, 0, std::nullopt},
      {MODE_MAN_MAIN, 0, 3, std::nullopt},
      {MODE_AUTO_SHADOW, 0, 3, std::nullopt},
  };
  // The unary plus in the message makes a u8 print as a number instead of a character.
  for (const auto& [mode, main, redundant, word] : cases)
    EXPECT_EQ(redundancy_control_word(mode, main, redundant), word)
        << mode << ' ' << +main << ' ' << +redundant;
}

}  // namespace
}  // namespace zmx::test
