// The calls that keep the two controllers in step count only from the partner, on the network between them:
// a host on the rear uplink that makes them moves nothing, and gets no answer.
#include <gtest/gtest.h>

#include <functional>

#include "sim/peers/host.h"
#include "sim/peers/packets.h"
#include "sim/peers/rpc_peer.h"
#include "tests/support/frame.h"
#include "tests/support/ftp_client.h"

namespace zmx::test {
namespace {

constexpr u16 ROUTER_PORT = 17750;
constexpr u16 CONFIG_PORT = 17764;
constexpr u16 OWN_PORT = 700;
constexpr u32 XPT_MTAKE = 23;
constexpr u32 NO_SUCH_PROCEDURE = 24;
constexpr u32 CONFIG_INFO = 81;
constexpr u32 PARTNER_ID = 129;  // The bottom controller's.
constexpr u32 VIDEO = 0;
constexpr u32 LOCK = 2;

const sim::IpAddress REAR_BROADCAST = sim::address_on(sim::BACKPLANE_B, 255);

// Takes as the bottom controller would send them, at every frame number that either reference has.
void send_takes(Frame& frame, sim::RpcPeer& peer, sim::IpAddress to, u32 level, u32 crosspoint) {
  for (u32 frame50 = 0, frame60 = 0; frame60 < 30; ++frame50, ++frame60) {
    peer.Call({to, ROUTER_PORT}, XPT_MTAKE, {PARTNER_ID, frame50 % 25, frame60, 1, level, crosspoint});
    frame.RunFor(11ms);
  }
}

TEST(PartnerCalls, AHostOnTheRearUplinkMovesNoRouteAndNoLockAndGetsNoAnswer) {
  Frame frame = Frame::Started();
  Client top = frame.Connect(frame.top(), 3737);
  Client bottom = frame.Connect(frame.bottom(), 3737);
  ASSERT_EQ(top.Ask(".SV12,5"), ".UV012,005");
  ASSERT_EQ(top.Ask(".BL12"), ".BA012,255");
  const std::string output_20 = top.Ask(".IV20");
  const std::optional<int> input_at_20 = frame.InputAt(20);
  bottom.ReadAll();

  // One has its own address, the other that of the partner, on the wrong network.
  sim::Host impostor(frame.engine(), frame.lan(sim::BACKPLANE_B),
                     sim::controller_address(Slot::BOTTOM, sim::BETWEEN_CONTROLLERS));
  sim::RpcPeer stranger(frame.host(), OWN_PORT);
  sim::RpcPeer posing_as_partner(impostor, OWN_PORT);
  for (sim::RpcPeer* peer : {&stranger, &posing_as_partner}) {
    for (const sim::IpAddress to : {sim::controller_address(Slot::TOP), REAR_BROADCAST}) {
      send_takes(frame, *peer, to, VIDEO, 11 << 16 | 99);  // Output 12, locked, and output 20, not.
      send_takes(frame, *peer, to, VIDEO, 19 << 16 | 99);
      send_takes(frame, *peer, to, LOCK, 11 << 16 | 0);
      peer->Call({to, ROUTER_PORT}, NO_SUCH_PROCEDURE, {});
    }
  }
  EXPECT_EQ(top.ReadAll(2s), "");
  EXPECT_EQ(bottom.ReadAll(), "");
  EXPECT_TRUE(stranger.TakeMessages().empty());
  EXPECT_TRUE(posing_as_partner.TakeMessages().empty());
  for (Client* client : {&top, &bottom}) {
    EXPECT_EQ(client->Ask(".IV12"), ".AV012,005");
    EXPECT_EQ(client->Ask(".IV20"), output_20);
    EXPECT_EQ(client->Ask(".BI12"), ".BA012,255");
  }
  EXPECT_EQ(frame.InputAt(12), 5);
  EXPECT_EQ(frame.InputAt(20), input_at_20);

  // The partner's calls still count.
  EXPECT_EQ(top.Ask(".SV20,7"), ".UV020,007");
  EXPECT_EQ(bottom.ReadLine(), ".UV020,007");
}

TEST(PartnerCalls, AForgedConfigurationFromTheRearUplinkDelaysNoReload) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  sim::RpcPeer stranger(frame.host(), OWN_PORT);
  const sim::Words mac = {2, 0, 0, 0, 0, 9};
  sim::Words info = {0x1234, 0x5678};
  info.insert(info.end(), mac.begin(), mac.end());
  info.push_back(3);  // Both checksums are valid.
  info.insert(info.end(), mac.begin(), mac.end());
  info.push_back(1);

  frame.console().Clear();
  client.SendLine(".#12");
  const sim::Time asked = frame.now();
  bool activated = false;
  while (!activated && frame.now() - asked < 30s) {
    for (const sim::IpAddress to : {sim::controller_address(Slot::TOP), REAR_BROADCAST})
      stranger.Call({to, CONFIG_PORT}, CONFIG_INFO, info);
    frame.RunFor(100ms);
    activated = frame.console().Contains("activated new config");
  }
  ASSERT_TRUE(activated);
  EXPECT_LT(frame.now() - asked, 20s);  // As long as when nobody answers.
}

// Each within a client's usual patience, as when nothing else goes on.
void ExpectEveryServiceAnswers(Frame& frame) {
  constexpr sim::Time PATIENCE = 2s;
  sim::Time asked = frame.now();
  EXPECT_EQ(frame.Connect(frame.top(), 3737).Ask(".#01", PATIENCE), ".A");
  EXPECT_LE(frame.now() - asked, PATIENCE) << "Talvex";

  asked = frame.now();
  EXPECT_NE(frame.Connect(frame.top(), 23).ReadThrough("Hit Ctrl-D to end session.", PATIENCE), "");
  EXPECT_LE(frame.now() - asked, PATIENCE) << "telnet";

  asked = frame.now();
  FtpClient ftp(frame);
  EXPECT_EQ(ftp.greeting(), "220 Type QUOTE HELP for information.");
  EXPECT_LE(frame.now() - asked, PATIENCE) << "FTP";
  EXPECT_EQ(ftp.Ask("QUIT"), "221 Goodbye.");  // Or the next would be turned away.
}

// To the status server of the network between the controllers, from a host on the rear uplink that is routed
// there through the controller, and to the heartbeat server, which hears anyone.
TEST(PartnerCalls, AFloodOfForgedCallsWithTheRedundancyTraceOnLeavesEveryServiceAnswering) {
  constexpr u16 STATUS_PORT = 17753;
  constexpr u16 HEARTBEAT_PORT = 17665;
  constexpr u32 FC_STATUS = 85;
  constexpr u32 HEARTBEAT = 87;
  constexpr u32 UNKNOWN = 99;
  auto setup = one_controller();
  setup.prepare = [](Slot /*slot*/, sim::Memories& memories) { memories.SetVariable("TRACE", "4"); };
  Frame frame = Frame::Started(setup);
  sim::Host& stranger = frame.host();
  const sim::IpAddress partner_side = sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS);

  const struct {
    sim::Endpoint to;
    u32 procedure;
    sim::Words arguments;
    std::string line;  // One for each call, unless bounded.
    u32 lines_per_second;
    std::string counted;
  } FLOODS[] = {
      {{partner_side, CONFIG_PORT},
       CONFIG_INFO,
       {},
       "RPC: call",
       1,
       "RPC: call 81 from 10.10.0.250:700 on network 1 (backplane 'B') dropped, and 999 more since the last "
       "line\n"},
      {{partner_side, STATUS_PORT},
       FC_STATUS,
       {0, 1, 0},
       "RPC: call",
       1,
       "RPC: call 85 from 10.10.0.250:700 on network 1 (backplane 'B') dropped, and 999 more since the last "
       "line\n"},
      {{partner_side, STATUS_PORT},
       UNKNOWN,
       {},
       "Unknown proc id",
       1,
       "Unknown proc id 99 from 10.10.0.250, and 999 more since the last line\n"},
      {{sim::controller_address(Slot::TOP), HEARTBEAT_PORT},
       HEARTBEAT,
       {0, 1, 0},
       "RPC_PROC_CONTROLLER_HEARTBEAT received",
       8,
       "FC_RED: RPC_PROC_CONTROLLER_HEARTBEAT received from 10.10.0.250, and 992 more since the last line\n"},
  };
  for (const auto& [to, procedure, arguments, line, lines_per_second, counted] : FLOODS) {
    SCOPED_TRACE(line + " " + std::to_string(to.port));
    const sim::Datagram datagram = {
        {stranger.address(), OWN_PORT}, to, sim::bytes_of_words(sim::rpc_call(procedure, arguments))};
    const sim::Bytes forged = sim::ethernet_frame(sim::BROADCAST_MAC, stranger.mac(), sim::ETHERTYPE_IPV4,
                                                  datagram.Encode().Encode());
    std::function<void()> call;
    sim::Timer flood(frame.engine(), [&] { call(); });
    call = [&] {
      stranger.SendFrame(forged);
      flood.After(1ms);
    };
    call();

    frame.console().Clear();
    const sim::Time started = frame.now();
    while (frame.now() - started < 30s) {
      ExpectEveryServiceAnswers(frame);
      frame.RunFor(1s);
    }
    flood.Cancel();
    const double seconds = std::chrono::duration<double>(frame.now() - started).count();
    EXPECT_LE(frame.console().Count(line), lines_per_second * (seconds + 1));
    EXPECT_EQ(frame.console().Count("FC_RED: RPC_PROC_FC_STATUS received"), 0u);
    EXPECT_TRUE(frame.console().Contains(counted));
    frame.RunFor(1s);
  }
}

// A lone controller, and a partner whose calls the test makes up.
TEST(PartnerCalls, APartnersTakeOfASourceThatNoCrosspointPacketCarriesIsRefusedAndNotTallied) {
  auto setup = one_controller();  // Output 30 has crosspoints for the inputs of a second frame too.
  change_file(setup, "FrameConfig.kvml", R"(obj DST(30) { route = "1,3,30,30" })",
              R"(obj DST(30) { route = "1,3,30,30" routeEI = "1,3,30,30" })");
  Frame frame = Frame::Started(setup);
  Client client = frame.Connect(frame.top(), 3737);
  sim::RpcPeer partner(frame.host(202, sim::BETWEEN_CONTROLLERS), OWN_PORT);
  const sim::IpAddress to = sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS);
  const std::string output_30 = client.Ask(".IV30");

  for (const u32 source : {1024, 1151}) send_takes(frame, partner, to, VIDEO, 29 << 16 | source);
  EXPECT_EQ(client.ReadAll(), "");
  EXPECT_EQ(client.Ask(".IV30"), output_30);

  send_takes(frame, partner, to, VIDEO, 29 << 16 | 1023);
  EXPECT_EQ(client.ReadLine(), ".UV030,1024");
  client.ReadAll();

  // Output 31 has no crosspoint for the inputs above 576.
  const std::string output_31 = client.Ask(".IV31");
  send_takes(frame, partner, to, VIDEO, 30 << 16 | 1023);
  EXPECT_EQ(client.ReadAll(), "");
  EXPECT_EQ(client.Ask(".IV31"), output_31);
}

}  // namespace
}  // namespace zmx::test
