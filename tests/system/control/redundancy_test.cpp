// Fail-over: which of the two controllers is in control, what moves control, and what the other one keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/board/fast_ethernet.h"
#include "sim/board/peripherals.h"
#include "sim/frame/references.h"
#include "sim/peers/host.h"
#include "sim/peers/rpc_peer.h"
#include "sim/peers/tlink_master.h"
#include "tests/support/frame.h"
#include "tests/support/serial_client.h"

namespace zmx::test {
namespace {

// These tests move control between the two controllers by power cuts, the button, cut links,
// heartbeats and forged calls, and watch who holds it as simulated time runs. Almost all rest on
// one strict condition, that the named controller is in control and no other is, which must either
// come true within a limit or hold for a whole period. Routes, locks and tallies are then checked
// through clients, to see that state moved along with control. Where a partner or system
// controller is needed to say something unusual, a simulated host speaks in its place.
constexpr unsigned LED_IN_CONTROL = 2;

// The calls between the controllers, and those of a system controller.
constexpr u16 STATUS_PORT = 17753;
constexpr u16 HEARTBEAT_PORT = 17665;
constexpr u32 STATUS = 85;
constexpr u32 RELEASE_CONTROL = 86;
constexpr u32 HEARTBEAT = 87;

// False when both are in control and also when neither is, so a gap in control counts as a breach.
// In a frame with one controller it just asks whether that one is in control.
bool OnlyInControl(Frame& frame, Slot slot) {
  return std::ranges::all_of(frame.controllers(), [slot](const auto& controller) {
    return controller->InControl() == (controller->slot() == slot);
  });
}

bool ComesToBeInControl(Frame& frame, Slot slot, sim::Time limit) {
  return frame.RunUntil([&] { return OnlyInControl(frame, slot); }, limit);
}

// Runs the whole duration when it succeeds and stops at the first breach. It fails at once if the
// slot isn't in sole control to begin with.
bool StaysInControl(Frame& frame, Slot slot, sim::Time duration) {
  return !frame.RunUntil([&] { return !OnlyInControl(frame, slot); }, duration);
}

TEST(Redundancy, StandbyTakesOverWithTheSameRoutesAndTheOtherReturnsAsStandby) {
  Frame frame = Frame::Started();
  ASSERT_TRUE(StaysInControl(frame, Slot::TOP, 4s));
  Client top = frame.Connect(frame.top(), 3737);
  ASSERT_EQ(top.Ask(".SV12,5"), ".UV012,005");
  ASSERT_EQ(top.Ask(".BL12"), ".BA012,255");

  frame.top().PowerOff();
  const sim::Time cut = frame.now();
  Client bottom = frame.Connect(frame.bottom(), 3737);
  // The standby accepts and tallies the take before it has control. The route itself appears on
  // the output only once it has taken over.
  EXPECT_EQ(bottom.Ask(".SV500,6"), ".UV500,006");
  // The 13s count from the power cut, so the time spent on connecting and asking is taken off:
  // after 200ms of that, 12.8s are left.
  ASSERT_TRUE(frame.RunUntil([&] { return frame.InputAt(500) == 6; }, cut + 13s - frame.now()));
  EXPECT_TRUE(OnlyInControl(frame, Slot::BOTTOM));
  EXPECT_EQ(frame.InputAt(12), 5);
  frame.RunUntilReady();
  bottom.ReadAll(1500ms);
  // Output 12 was locked through the top controller, so the refusal shows that the lock outlived
  // it.
  EXPECT_EQ(bottom.Ask(".SV12,9"), ".E");
  EXPECT_EQ(bottom.Ask(".BL501"), ".BA501,255");

  frame.top().PowerOn();
  EXPECT_TRUE(StaysInControl(frame, Slot::BOTTOM, 35s));
  // The returned controller must know what happened while it was off, the route of 500 and the
  // lock of 501, as well as the older lock of 12.
  Client returned = frame.Connect(frame.top(), 3737);
  EXPECT_EQ(returned.Ask(".IV500"), ".AV500,006");
  EXPECT_EQ(returned.Ask(".BI12"), ".BA012,255");
  EXPECT_EQ(returned.Ask(".BI501"), ".BA501,255");
  EXPECT_EQ(frame.InputAt(500), 6);
}

TEST(Redundancy, TheButtonHandsOverForGoodWithTheSerialLines) {
  Frame frame = Frame::Started();
  SerialClient serial(frame, "S2");
  sim::TlinkMaster master(frame.engine(), frame.serial("T1"), sim::TlinkMaster::BROADCAST);
  ASSERT_TRUE(master.Poll());
  frame.RunFor(4s);

  int input = 10;
  for (const Slot slot : {Slot::BOTTOM, Slot::TOP}) {
    frame.controller(slot).peripherals().panel.Press(sim::Button::TAKE_CONTROL, 2200ms);
    // Control is given up before it is taken, and the take below has to fall into that gap. It
    // uses input 11 in the first round and 12 in the second, so a route left from the first can't
    // pass for the second.
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.top().InControl() && !frame.bottom().InControl(); }, 3s));
    serial.Send(".SV40," + std::to_string(++input) + "\r");
    ASSERT_TRUE(ComesToBeInControl(frame, slot, 7s));
    EXPECT_TRUE(StaysInControl(frame, slot, 9s));
    EXPECT_EQ(frame.InputAt(40), input) << "a take that was made while nobody was in control";
    for (const auto& controller : frame.controllers())
      EXPECT_EQ(controller->peripherals().panel.Lit(LED_IN_CONTROL), controller->slot() == slot);

    serial.ReadAll();
    EXPECT_EQ(serial.Ask(".#01"), ".A");
    EXPECT_EQ(master.Ask({0x07, 0xEF}), (sim::Bytes{0x05, 0})) << "it must be polled again first";
    EXPECT_TRUE(master.Poll());
  }
  EXPECT_EQ(serial.line().collisions(), 0u);
}

TEST(Redundancy, WithTheLinkCutBothTakeControlUntilItHeals) {
  Frame frame = Frame::Started();
  frame.RunFor(3s);
  frame.lan(sim::BETWEEN_CONTROLLERS).Cut(true);
  ASSERT_TRUE(frame.RunUntil([&] { return frame.bottom().InControl(); }, 13s));
  // The top one never lost control. With the link cut neither can hear the other, so both hold it
  // until the link heals.
  EXPECT_TRUE(frame.top().InControl());

  frame.lan(sim::BETWEEN_CONTROLLERS).Cut(false);
  ASSERT_TRUE(ComesToBeInControl(frame, Slot::TOP, 13s));
  EXPECT_TRUE(StaysInControl(frame, Slot::TOP, 9s));
}

// Its one ARP request, broadcast on the rear uplink, names it by the bottom controller's address on the
// network between the controllers, with a MAC that nobody there has.
TEST(Redundancy, AHostOnTheRearUplinkThatClaimsThePartnersAddressSplitsNoControl) {
  Frame frame = Frame::Started();
  ASSERT_TRUE(StaysInControl(frame, Slot::TOP, 4s));
  sim::Host impostor(frame.engine(), frame.lan(sim::BACKPLANE_B),
                     sim::controller_address(Slot::BOTTOM, sim::BETWEEN_CONTROLLERS));
  // The ping is only there to make the host resolve the address, which sends the ARP request.
  impostor.Ping(sim::controller_address(Slot::TOP), sim::bytes_of("x"));
  EXPECT_TRUE(StaysInControl(frame, Slot::TOP, 30s));
}

TEST(Redundancy, OneStatusInThreeKeepsTheStandbyWaiting) {
  Frame frame = Frame::Started();
  const sim::Station& standby = frame.bottom().ethernet(sim::BETWEEN_CONTROLLERS);
  unsigned statuses = 0;
  frame.lan(sim::BETWEEN_CONTROLLERS).SetFilter([&](const sim::Station& sender, sim::ByteView bytes) {
    // 14 bytes of Ethernet header, 20 of IPv4 header without options and 2 of UDP source port come
    // before it.
    constexpr size_t UDP_DESTINATION_PORT = 36;
    if (&sender == &standby) return false;  // Cut in that direction.
    // Other traffic passes. Of the statuses the 1st, 4th, 7th and so on get through, and the
    // dropped ones are counted too.
    return sim::load_be(&bytes[UDP_DESTINATION_PORT], 2) != STATUS_PORT || ++statuses % 3 == 1;
  });
  EXPECT_TRUE(StaysInControl(frame, Slot::TOP, 20s));
  // Nine seen means three let through and six dropped; with fewer the 20s would prove little.
  EXPECT_GE(statuses, 9u);
}

TEST(Redundancy, NobodyTakesControlWithoutThe60HzReference) {
  // Not Frame::Started, since the reference has to be missing from the very start.
  Frame frame(one_controller());
  frame.references().SkipInterrupts(1, 40 * 30);
  EXPECT_FALSE(frame.RunUntil([&] { return frame.top().InControl(); }, 40s));
  // Shows that the software came far enough to take control, so that it was the reference that
  // held it back and not a slow start.
  EXPECT_TRUE(frame.console().Contains("Init HwControl"));
  EXPECT_TRUE(ComesToBeInControl(frame, Slot::TOP, 7s));
}

TEST(Redundancy, ControlMovesToTheOneThatHearsMoreSystemControllers) {
  Frame frame = Frame::Started();
  const auto heartbeat = [&](Slot slot, u8 id) {
    return sim::HeartbeatSender(frame.engine(), frame.host(id), sim::controller_address(slot), id);
  };
  const auto first_to_top = heartbeat(Slot::TOP, 1);
  const auto first_to_bottom = heartbeat(Slot::BOTTOM, 1);
  // One system controller heard by each is a tie, and a tie moves nothing. The second one below
  // makes it two against one.
  EXPECT_TRUE(StaysInControl(frame, Slot::TOP, 10s));

  const auto second_to_bottom = heartbeat(Slot::BOTTOM, 2);
  ASSERT_TRUE(ComesToBeInControl(frame, Slot::BOTTOM, 13s));
  EXPECT_TRUE(StaysInControl(frame, Slot::BOTTOM, 9s));
}

// A host on the uplink may pose as system controllers. Once it is gone, the real ones count again.
TEST(Redundancy, SystemControllersThatFellSilentLeaveTheirPlaceToOthers) {
  Frame frame = Frame::Started();
  sim::RpcPeer stranger(frame.host(66));
  for (const u32 id : {101, 102, 103, 104})
    stranger.Call({sim::controller_address(Slot::BOTTOM), HEARTBEAT_PORT}, HEARTBEAT, {0, id, 1});
  const auto heartbeat = [&](Slot slot, u8 id) {
    return sim::HeartbeatSender(frame.engine(), frame.host(id), sim::controller_address(slot), id);
  };
  const auto first_to_top = heartbeat(Slot::TOP, 1);
  // Control may move during this time, as the bottom one has just heard four senders. Only who
  // holds it at the end matters.
  frame.RunFor(30s);
  ASSERT_TRUE(OnlyInControl(frame, Slot::TOP));

  const auto second_to_bottom = heartbeat(Slot::BOTTOM, 2);
  const auto third_to_bottom = heartbeat(Slot::BOTTOM, 3);
  // Two senders against one. They can win only if the four silent ones no longer take up places or
  // count.
  ASSERT_TRUE(ComesToBeInControl(frame, Slot::BOTTOM, 13s));
  EXPECT_TRUE(StaysInControl(frame, Slot::BOTTOM, 9s));
}

// One controller, in control, and a partner whose calls the test makes up.
TEST(Redundancy, GivesUpOnlyToItsPartnerAndOnlyAfterAStatus) {
  Frame frame = Frame::Started(one_controller());
  const sim::Endpoint server{sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), STATUS_PORT};
  sim::RpcPeer partner(frame.host(202, sim::BETWEEN_CONTROLLERS), STATUS_PORT);
  sim::RpcPeer stranger(frame.host(66, sim::BETWEEN_CONTROLLERS));
  sim::RpcPeer outsider(frame.host());

  // Releases that come before any status from the partner count for nothing, whatever their
  // numbers.
  partner.Call(server, RELEASE_CONTROL, {0xFFFFFFFF, 0xFFFFFFFF});
  partner.Call(server, RELEASE_CONTROL, {0, 0});
  partner.Call(server, STATUS, {0, 7, 0});
  frame.RunFor(100ms);
  // Now that a status with 7 has come, a release must still carry that 7, be complete, and come
  // from the partner to this server. Each call from here to the check breaks one of these rules or
  // is a stranger's status.
  partner.Call(server, RELEASE_CONTROL, {0, 8});
  partner.Call(server, RELEASE_CONTROL, {0});
  stranger.Call(server, RELEASE_CONTROL, {0, 7});
  stranger.Call(server, STATUS, {0, 7, 1, 4});
  outsider.Call({sim::controller_address(Slot::TOP), HEARTBEAT_PORT}, RELEASE_CONTROL, {0, 7});
  ASSERT_TRUE(StaysInControl(frame, Slot::TOP, 7s));

  const std::vector<sim::Words> statuses = partner.TakeMessages();
  ASSERT_GE(statuses.size(), 3u);
  const sim::Words& last = statuses.back();
  // The message's own first word and its words 10 and 11 are copied into the expected call, so
  // they may have any value. All the rest is compared, with 1 and 0 as the last two arguments.
  EXPECT_EQ(last, sim::rpc_call(STATUS, {last.at(10), last.at(11), 1, 0}, last[0]));

  // It leaves the partner 240 frames to take over, wherever in its own period it gave up.
  for (const sim::Time phase : {0ms, 5500ms}) {
    frame.RunFor(phase);
    partner.Call(server, RELEASE_CONTROL, {0, 7});
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.top().InControl(); }, 500ms));
    // 240 frames at about 30 a second are 8s. It must not be back after 7.8s, but must be within
    // one second more.
    EXPECT_FALSE(frame.RunUntil([&] { return frame.top().InControl(); }, 7800ms));
    ASSERT_TRUE(ComesToBeInControl(frame, Slot::TOP, 1s));
  }
}

TEST(Redundancy, AStartingControllerTalliesWhatItsPartnerChangedMeanwhile) {
  Frame frame = Frame::Started();
  frame.bottom().PowerOff();
  frame.bottom().PowerOn();
  // Clears what the earlier start wrote, or the wait below could end at once on old text.
  frame.console(Slot::BOTTOM).Clear();
  ASSERT_TRUE(frame.console(Slot::BOTTOM).WaitFor("Waiting for boot to complete", 60s));
  Client bottom = frame.Connect(frame.bottom(), 3737);
  frame.RunFor(1s);
  frame.Connect(frame.top(), 3737).Send(".SV12,5\r.BL12\r");

  const std::string tallies = bottom.ReadAll(3s);
  // Searched for and not compared whole, because the starting controller may tally other things as
  // well.
  EXPECT_NE(tallies.find(".UV012,005\r"), std::string::npos);
  EXPECT_NE(tallies.find(".BA012,255\r"), std::string::npos);
}

}  // namespace
}  // namespace zmx::test
