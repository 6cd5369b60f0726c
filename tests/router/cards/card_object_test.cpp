/*
 * Exercises what the card objects have in common: how a poll finds a card, keeps it through failed
 * reads, lets it go and finds it again, and how register writes leave the object. Poll returns a
 * status word, and most tests compare a sequence of these words while they pull the simulated card
 * or damage the packets of its link. The polls count, since presence, failed reads and pending
 * identification carry over from one to the next.
 */
#include "kernel/trace.h"
#include "rpc/card_rpc.h"
#include "tests/router/cards/card_rig.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using CardObject = CardRig;

// The change bit belongs to the one poll that finds the card; the poll after it returns
// STATUS_PRESENT alone.
constexpr u16 ARRIVED = STATUS_PRESENT | STATUS_PRESENCE_CHANGED;

TEST_F(CardObject, IsIdentifiedFromWhatTheCardReports) {
  Place(xpt, XPT_SLOT);
  EXPECT_EQ(Poll(xpt), ARRIVED);
  EXPECT_EQ(Poll(xpt), STATUS_PRESENT);

  EXPECT_EQ(xpt.GetBoardType(), 492);
  EXPECT_STREQ(xpt.GetName(), "3G crosspoint");
  EXPECT_THAT(xpt.GetCapability(), testing::FieldsAre(576, 288, CARD_CLASS_CROSSPOINT, CAPABILITY_ALL, 0, 2));
}

TEST_F(CardObject, StaysAbsentWhenItsOwnerRefusesIt) {
  // The rig's owner accepts a card by its capability, which is not valid without inputs. The
  // refusal is not remembered: the next poll asks again, with no new Place.
  model(INPUT_SLOT).identity().inputs = 0;
  Place(input, INPUT_SLOT);
  EXPECT_EQ(Poll(input), STATUS_NO_VALID_ANSWER);
  EXPECT_EQ(input.GetBoardType(), 0);

  model(INPUT_SLOT).identity().inputs = 18;
  EXPECT_EQ(Poll(input), ARRIVED);
}

// One good read sets the count of failures back. Four failures, a success and four more therefore
// leave the card present, and the fifth in a row removes it.
TEST_F(CardObject, DepartsOnTheFifthFailedReadInARow) {
  Load(monitor, MONITOR_SLOT);
  trace_mask = TRACE_FLINK;
  board.flink(0).Cut(true);
  EXPECT_EQ(Poll(monitor, 4), STATUS_PRESENT);
  board.flink(0).Cut(false);
  EXPECT_EQ(Poll(monitor), STATUS_PRESENT);

  model(MONITOR_SLOT).Pull();
  EXPECT_EQ(Poll(monitor, 4), STATUS_PRESENT);
  EXPECT_EQ(Poll(monitor), STATUS_PRESENCE_CHANGED | STATUS_NO_VALID_ANSWER);
  EXPECT_EQ(Poll(monitor), 0);
  // Four retries were traced before the good read and four after it. The failure that ends the
  // card's presence prints none.
  EXPECT_EQ(board.console().Count("retry mon 70 frame 0\n"), 8u);
  board.Run([&] {
    // Writes to a card that has departed are refused.
    EXPECT_FALSE(monitor.SendTrapAddress(1));
    EXPECT_FALSE(monitor.WriteRegOrQueue(51, 0, 1, nullptr));
  });

  model(MONITOR_SLOT).Insert();
  EXPECT_EQ(Poll(monitor), ARRIVED);
}

TEST_F(CardObject, TakesNoDamagedReplyForAReading) {
  Load(xpt, XPT_SLOT);
  const sim::FLinkBus::Faults cases[] = {{.lost = 1}, {.bad_checksum = 1}, {.shortened = 1}, {.foreign = 1}};
  u16 degrees = 40;
  for (const sim::FLinkBus::Faults& faults : cases) {
    // The first poll brings a good reading, and the damaged reply then carries one degree more. In
    // the first case 40 must stay although 41 was sent. The step of two gives each case fresh
    // values, so an old reading cannot pass for the new one.
    model(XPT_SLOT).SetTemperature(degrees);
    Poll(xpt);
    model(XPT_SLOT).SetTemperature(degrees + 1);
    board.flink(0).SetFaults(faults);
    EXPECT_EQ(Poll(xpt), STATUS_PRESENT);
    EXPECT_EQ(xpt.GetTemperature(0), degrees);
    // Without this the next case's good reading would be damaged as well.
    board.flink(0).SetFaults({});
    degrees += 2;
  }
}

TEST_F(CardObject, IsStillReadAfterItsBoardIdentityWasLostOnTheLink) {
  Place(xpt, XPT_SLOT);
  // The tap sees each packet before its loss is decided, so it can drop the identity read alone.
  // The query still succeeds, which leaves a card that is present with board type 0.
  board.flink(0).SetTap([&](sim::ByteView packet) {
    const bool asks_for_identity = packet[2] == FLINK_READ_BLOCK && packet[5] == 1;
    board.flink(0).SetFaults({.lost = asks_for_identity ? 1.0 : 0.0});
  });
  EXPECT_EQ(Poll(xpt), ARRIVED);
  EXPECT_EQ(xpt.GetBoardType(), 0);

  board.flink(0).SetTap({});
  EXPECT_EQ(Poll(xpt), STATUS_PRESENT);
  EXPECT_EQ(Poll(xpt), STATUS_PRESENT);
  EXPECT_EQ(xpt.GetBoardType(), 492);
  EXPECT_EQ(xpt.GetTemperature(0), 35);
}

// A card that restarts says so only in its answer to the next query, so a damaged answer may have carried
// the news: the card's next good answer must count as its arrival, or it would hold nothing for good.
TEST_F(CardObject, IsFoundAfreshAfterARestartWhoseNewsWasDamaged) {
  // A lost answer makes the card depart at once. A damaged one keeps it present but marks the
  // answer as invalid, without the change bit.
  constexpr u16 DEPARTED = STATUS_PRESENCE_CHANGED;
  constexpr u16 DAMAGED = STATUS_PRESENT | STATUS_NO_VALID_ANSWER;
  const struct {
    sim::FLinkBus::Faults faults;
    std::vector<u16> statuses;
  } cases[] = {
      {{}, {ARRIVED, STATUS_PRESENT}},
      {{.lost = 1}, {DEPARTED, ARRIVED}},
      {{.shortened = 1}, {DAMAGED, ARRIVED}},
      {{.foreign = 1}, {DAMAGED, ARRIVED}},
  };
  for (const auto& [faults, statuses] : cases) {
    // Its identity was lost on the link, so the next poll queries it again.
    Place(xpt, XPT_SLOT);
    board.flink(0).SetTap([&](sim::ByteView packet) {
      board.flink(0).SetFaults({.lost = packet[2] == FLINK_READ_BLOCK && packet[5] == 1 ? 1.0 : 0.0});
    });
    ASSERT_EQ(Poll(xpt), ARRIVED);
    board.flink(0).SetTap({});

    // No poll falls between the two calls, so the object cannot notice the absence itself and
    // depends on the card's answer.
    model(XPT_SLOT).Pull();
    model(XPT_SLOT).Insert();
    board.flink(0).SetFaults(faults);
    // Polled apart from the second status, so that the faults cover this poll only.
    const u16 first = Poll(xpt);
    board.flink(0).SetFaults({});
    EXPECT_THAT((std::vector{first, Poll(xpt)}), testing::ElementsAreArray(statuses));
  }
}

TEST_F(CardObject, WritesAddressesLowByteFirstAndReadsThemHighByteFirst) {
  Load(monitor, MONITOR_SLOT);
  board.Run([&] {
    EXPECT_TRUE(monitor.SendNetConfig(0x0A0B0C8D, 0xFFFFFF00, 0x0A0B0C01, 0x0A0B0CFF));
    EXPECT_TRUE(monitor.SendTrapAddress(0xC0A80105));
    EXPECT_TRUE(monitor.ClearTrapAddress(3));
    const std::optional<CardNetSettings> settings = monitor.GetNetSettings();
    ASSERT_TRUE(settings);
    // 0x8D comes back as 141 in the last place, while the registers below hold it first.
    EXPECT_THAT(settings->ip, ElementsAre(10, 11, 12, 141));
    EXPECT_THAT(settings->mask, ElementsAre(255, 255, 255, 0));
    EXPECT_THAT(settings->gateway, ElementsAre(10, 11, 12, 1));
    EXPECT_THAT(settings->broadcast, ElementsAre(10, 11, 12, 255));
  });
  EXPECT_THAT(Written(MONITOR_SLOT, 127, 0, 4), ElementsAre(141, 12, 11, 10));
  EXPECT_THAT(Written(MONITOR_SLOT, 127, 22, 5), ElementsAre(5, 1, 168, 192, 3));
}

TEST_F(CardObject, MonitorWritesStayHomeOnStandbyAndQueueForTheRelay) {
  Load(monitor, MONITOR_SLOT);
  board.Run([&] {
    record_in_control(false);
    // A direct write is refused while this controller is not in control, and the last check shows
    // that the card's register stayed untouched.
    EXPECT_FALSE(monitor.WriteRegOrQueue(51, 2, 7, nullptr));

    const auto relay = std::make_unique<CFlinkRpcClient>();
    monitor.SetLink({relay.get()});
    // A queued write takes seven bytes, with register and value high byte first. Thirteen bytes
    // hold one entry but not two, so the second write must fail and leave the rest of the buffer
    // at zero.
    std::array<u8, 13> buffer{};
    CardWriteBatch batch(buffer);
    EXPECT_TRUE(monitor.WriteRegOrQueue(51, 0x102, 0x304, &batch));
    EXPECT_FALSE(monitor.WriteRegOrQueue(51, 5, 6, &batch));
    EXPECT_THAT(buffer, ElementsAre(0, 0x68, 51, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0));
  });
  EXPECT_THAT(Written(MONITOR_SLOT, 51, 2), ElementsAre(-1));
}

}  // namespace
}  // namespace zmx::test
