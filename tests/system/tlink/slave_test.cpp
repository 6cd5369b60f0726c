// The core as the slave of an outside Tlink master.
#include "tests/system/tlink/plant.h"

namespace zmx::test {
namespace {

constexpr u8 SLAVE = 0;  // The frame's board address.
// Another address than the frame's. The core may act on what it overhears there, but must not
// answer it.
constexpr u8 STRANGER = 6;

const Bytes ACK = {tlink::ACK, SLAVE};
const Bytes NAK = {tlink::NAK, SLAVE};
const Bytes DONE = {tlink::GENERAL_REPLY, SLAVE, 0, 0, 0, 0};
const Bytes SILENCE = {};

// 600 destinations, 500 sources, and no combo for destinations 3 and 4.
const Bytes LARGE_SETUP = {0, 0x02, 0x58, 0x01, 0xF4, 0, 2, 0, 3};

// The master is the router of the first audio level.
constexpr char CONTROLLING[] = "ControllingProtocol = 1 ControllingLevels = A";
constexpr u8 AUDIO = 2;

Bytes joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes data(const Bytes& request) { return tlink::body(tlink::DATA, SLAVE, request); }

// On the first level, with numbers from 1.
Bytes combo_record(unsigned destination, unsigned source, bool large = true) {
  // The wire counts from 0. The large form puts a byte in front, with the source's high bits in
  // its upper half and the destination's in its lower: 570 and 400 become 0x239 and 0x18F, so the
  // record is 0x12, 0x39, 0x8F, 0.
  --destination, --source;
  Bytes record = {static_cast<u8>(destination), static_cast<u8>(source), 0};
  if (large) record.insert(record.begin(), static_cast<u8>(source >> 8 << 4 | destination >> 8));
  return record;
}

// Plays the outside master on T1, while the client of Plant watches the core from the other side.
// So a test can check both the answer to a packet and the tallies it led to.
class Slave : public Plant {
 public:
  explicit Slave(const std::string& settings = "") : Plant(one_line("Protocol = ITLINK_SLAVE " + settings)) {}

  Bytes Ask(u8 command, const Bytes& data = {}, u8 address = SLAVE) {
    return master_.Ask(tlink::body(command, address, data));
  }
  Bytes Poll() { return Ask(tlink::ON_POLL); }

  // These are for whoever hears them, and get no answer.
  Lines Request(const Bytes& requests, u8 command = tlink::ROUTE_REQUEST) {
    EXPECT_EQ(Ask(command, requests, STRANGER), SILENCE);
    return Tallies();
  }

  // Sends all the records in one packet. A set-up must have been accepted before, or the core
  // answers NAK and the check here fails.
  Lines Combo(const std::vector<Bytes>& records) {
    EXPECT_EQ(Ask(tlink::COMBO, joined(records)), DONE);
    return Tallies();
  }

 private:
  sim::TlinkMaster master_{engine(), serial("T1")};
};

TEST(CoreTlinkSlave, TakesLocksAndFiresSalvos) {
  Slave slave;
  EXPECT_THAT(slave.Request(tlink::take(300, 514)), ElementsAre(".UV300,514"));
  EXPECT_EQ(slave.InputAt(300), 514);
  EXPECT_THAT(slave.Request(tlink::take(251, 254)), ElementsAre(".UV251,254")) << "start bytes as data";

  EXPECT_THAT(slave.Request(tlink::lock(300, true)), ElementsAre(".BA300,255"));
  slave.Request(tlink::take(300, 1));
  EXPECT_EQ(slave.InputAt(300), 514);
  EXPECT_THAT(slave.Request(tlink::lock(300, false)), ElementsAre(".BA300,000"));

  EXPECT_THAT(slave.Request(tlink::salvo(1)), ElementsAre(".UV011,011", ".UV012,011"));
  EXPECT_EQ(slave.InputAt(12), 11);

  // The unknown record, salvo 0 and the interrogation are passed over and the list goes on; 0xFF
  // ends it, so the take to destination 3 is not made. A record with three of its four bytes is
  // dropped, but the take before it counts.
  const Bytes unknown = {9, 1, 0, 0}, end = {0xFF, 1, 0, 0}, half = {0, 1, 4};
  EXPECT_THAT(slave.Request(joined({tlink::take(1, 2), unknown, tlink::salvo(0), tlink::interrogate(1),
                                    tlink::take(2, 3), end, tlink::take(3, 4)}),
                            tlink::REQUEST_LIST),
              ElementsAre(".UV001,002", ".UV002,003"));
  EXPECT_THAT(slave.Request(joined({tlink::take(4, 5), half}), tlink::REQUEST_LIST),
              ElementsAre(".UV004,005"));
  EXPECT_THAT(slave.Request(half), IsEmpty());
}

TEST(CoreTlinkSlave, AnswersEachCommandToItsOwnAddress) {
  struct Case {
    u8 command;
    Bytes data;
    Bytes answer;
  };
  const auto firmware = [](const Bytes& data) { return tlink::body(tlink::FIRMWARE_CONTROL, SLAVE, data); };
  // This test sends no set-up, which is why the combo and the crosspoint request are refused. Each
  // case goes to the strange address first, where it must meet with silence.
  const Case cases[] = {
      {tlink::OFF_POLL, {}, ACK},
      {tlink::ON_POLL, {}, ACK},
      {9, {}, ACK},
      {53, {}, SILENCE},
      {56, {1, 2, 3, 4}, SILENCE},
      {57, {1, 2, 3, 4}, DONE},
      {66, {}, NAK},
      {69, {}, DONE},
      {99, {}, NAK},
      {tlink::COMBO, combo_record(1, 1), NAK},
      {tlink::CROSSPOINT_REQUEST, {0, 0, 1, 0}, NAK},
      {tlink::FIRMWARE_CONTROL, {13, 0x81, 7, 9}, firmware({0xD1, 7, 0, 0})},
      {tlink::FIRMWARE_CONTROL, {13}, NAK},
      {tlink::FIRMWARE_CONTROL, {13, 0x82, 7, 9}, firmware({0xD2, 7, 0, 0})},
      {tlink::FIRMWARE_CONTROL, {}, NAK},
      {tlink::FIRMWARE_CONTROL, {13, 1, 7, 9}, firmware({0xD1, 0, 0, 0})},
      {tlink::FIRMWARE_CONTROL, {13, 2, 7, 9}, NAK},
      {tlink::FIRMWARE_CONTROL, {12, 1, 7, 9}, NAK},
  };
  Slave slave;
  for (const auto& [command, bytes, answer] : cases) {
    EXPECT_EQ(slave.Ask(command, bytes, STRANGER), SILENCE) << int{command};
    EXPECT_EQ(slave.Ask(command, bytes), answer) << int{command};
  }
  EXPECT_THAT(slave.Tallies(), IsEmpty());
}

TEST(CoreTlinkSlave, IsEducatedByEachKindOfSetUp) {
  struct Case {
    u8 command;
    Bytes data;  // 20 destinations, 30 sources, and no combo for destinations 3 and 4.
    bool large;
  };
  // The same numbers in different layouts. The small ones give one byte to a number, the large
  // ones two; in the configurable kind the second byte, 0 or 1, says which it is. Excluded
  // destinations count from 0, so 2 and 3 mean 3 and 4.
  const Case cases[] = {
      {tlink::OLD_ROUTER_SETUP, {0, 20, 30, 2, 3}, false},
      {tlink::LARGE_ROUTER_SETUP, {0, 0, 20, 0, 30, 0, 2, 0, 3, 0, 1}, true},
      {tlink::CONFIGURABLE_ROUTER_SETUP, {0, 0, 20, 30, 2, 3}, false},
      {tlink::CONFIGURABLE_ROUTER_SETUP, {0, 1, 0, 20, 0, 30, 0, 2, 0, 3}, true},
  };
  Slave slave;
  u8 source = 10;
  for (const Case& setup : cases) {
    // The trace also moves the source on, from 11 in the first case to 14 in the last, so a route
    // left by the case before cannot pass for a new one.
    SCOPED_TRACE(int{++source});
    const auto record = [&](unsigned dest, unsigned from) { return combo_record(dest, from, setup.large); };
    ASSERT_EQ(slave.Ask(setup.command, setup.data), ACK);
    EXPECT_EQ(slave.Poll(), DONE);

    const std::string routed = ",0" + std::to_string(source);
    // Just 19 and 20 may pass: 3 and 4 are excluded, 21 is beyond the 20 destinations, 31 beyond
    // the 30 sources, and 0xFF ends the packet before the record for 6.
    EXPECT_THAT(slave.Combo({record(3, source),
                             record(4, source),
                             record(21, source),
                             record(5, 31),
                             record(19, source),
                             record(20, source),
                             {0xFF, 0, 0, 0},
                             record(6, source)}),
                ElementsAre(".UV019" + routed, ".UV020" + routed));
    EXPECT_EQ(slave.InputAt(20), source);

    const u8 index = source - 1;
    // The answer gives a source, counted from 0, for each destination asked, in two bytes after a
    // large set-up and in one after a small. Here 18 with a count of 2 asks for destinations 19
    // and 20.
    const Bytes sources = setup.large ? Bytes{0, index, 0, index} : Bytes{index, index};
    const Bytes none = setup.large ? Bytes{0x27, 0x0F} : Bytes{0x0F};
    EXPECT_EQ(slave.Ask(tlink::CROSSPOINT_REQUEST, {18, 0, 2, 0}),
              tlink::body(tlink::CROSSPOINT_REQUEST, SLAVE, sources));
    EXPECT_EQ(slave.Ask(tlink::CROSSPOINT_REQUEST, {18, 0, 1, 5}),
              tlink::body(tlink::CROSSPOINT_REQUEST, SLAVE, none));
    // 255 destinations are asked for, but the answer stops at 252 bytes of data behind its command
    // and address.
    EXPECT_EQ(slave.Ask(tlink::CROSSPOINT_REQUEST, {0, 0, 255, 0}).size(), 2 + 252u);

    // An off-line poll cancels the set-up, as the refused combo shows, so the next case starts
    // without one.
    EXPECT_EQ(slave.Ask(tlink::OFF_POLL), ACK);
    EXPECT_EQ(slave.Ask(tlink::COMBO, record(1, 1)), NAK);
  }
}

TEST(CoreTlinkSlave, ReadsNothingBeyondAPacketsEnd) {
  Slave slave;
  const std::pair<u8, Bytes> short_setups[] = {
      {tlink::OLD_ROUTER_SETUP, {0, 20, 30}},
      {tlink::LARGE_ROUTER_SETUP, {0, 0, 20, 0, 30, 0, 2, 0}},
      {tlink::CONFIGURABLE_ROUTER_SETUP, {}},
      {tlink::CONFIGURABLE_ROUTER_SETUP, {0, 0, 20, 30, 2}},
      {tlink::CONFIGURABLE_ROUTER_SETUP, {0, 1, 0, 20, 0, 30, 0, 2, 0}},
  };
  for (const auto& [command, bytes] : short_setups) EXPECT_EQ(slave.Ask(command, bytes), NAK) << int{command};
  EXPECT_EQ(slave.Poll(), ACK) << "it has not been set up";

  ASSERT_EQ(slave.Ask(tlink::LARGE_ROUTER_SETUP, LARGE_SETUP), ACK);
  // The short packets are sent again over a good set-up, which must stay in force: the route to
  // 570 below needs its 600 destinations.
  for (const auto& [command, bytes] : short_setups) slave.Ask(command, bytes);
  EXPECT_EQ(slave.Ask(tlink::CROSSPOINT_REQUEST, {0, 0, 1}), NAK);
  EXPECT_THAT(slave.Combo({combo_record(1, 5), combo_record(570, 400), combo_record(7, 5)}),
              ElementsAre(".UV001,005", ".UV570,400", ".UV007,005"));

  // The later records of that packet are still in the receiver.
  slave.Command(".MV570+7,9");
  // The three bytes are the beginning of combo_record(570, 400). If the core took the fourth from
  // the packet before, source 400 would replace the 9 just set.
  EXPECT_THAT(slave.Combo({combo_record(1, 6), {0x12, 0x39, 0x8F}}), ElementsAre(".UV001,006"));
  EXPECT_EQ(slave.InputAt(570), 9);

  // In a route packet this set-up has room for only one excluded destination.
  ASSERT_EQ(slave.Ask(tlink::OLD_ROUTER_SETUP, {0, 255, 30, 2}), ACK);
  // 84 records of 3 bytes make 252 bytes. Destination 3 is the excluded one, sent as 2, so 83
  // tallies come.
  std::vector<Bytes> records;
  for (unsigned dest = 1; dest <= 84; ++dest) records.push_back(combo_record(dest, 20, false));
  EXPECT_EQ(slave.Combo(records).size(), 83u);
  EXPECT_NE(slave.InputAt(3), 20);
}

TEST(CoreTlinkSlave, HandsTheCoresRequestsToAControllingMasterOneAtEachPoll) {
  Slave slave(std::string(CONTROLLING) + " SourceOffset = 2 DestinationOffset = 10");
  slave.Command(".SA11,3");
  EXPECT_EQ(slave.Poll(), ACK) << "there was no master to keep that for";

  // The offsets are taken off before the numbers go out: 310 and 516 become 300 and 514. What then
  // falls outside 1 to 1024 is dropped: 1035 gives 1025, 1027 gives 1025 and 10 gives 0. Three of
  // the seven lines remain.
  for (const char* line :
       {".SA310,516", ".SA1035,3", ".SA11,1027", ".SA10,3", ".BL1035", ".SA1034,1026", ".BL20"})
    slave.client().SendLine(line);
  slave.Tallies();
  for (const Bytes& request :
       {tlink::take(300, 514, AUDIO), tlink::take(1024, 1024, AUDIO), tlink::lock(10, true)}) {
    EXPECT_EQ(slave.Poll(), data(request));
    slave.RunFor(20ms);
  }
  EXPECT_EQ(slave.Poll(), ACK);

  slave.Tallies();
  EXPECT_THAT(slave.Request(tlink::take(300, 514, AUDIO)), ElementsAre(".UA310,516")) << "it is a tally";
}

TEST(CoreTlinkSlave, KeepsNoRequestForAMasterThatVanishedOrSetItUp) {
  Slave slave(CONTROLLING);
  ASSERT_EQ(slave.Poll(), ACK);
  slave.Command(".MA1-1000,5");
  slave.Command(".MA1001-1700,5");  // More than a protocol's queue holds.
  // A route on the V level, which the master does not control, must get through although more
  // waits for the master than the queue holds.
  slave.client().SendLine(".SV1,7");
  EXPECT_TRUE(slave.RunUntil([&] { return slave.InputAt(1) == 7; }, 5s));
  // After these seconds without a poll the master counts as gone and nothing is kept for it, so
  // the polls that follow fetch no request.
  slave.RunFor(3s);
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(slave.Poll(), ACK);

  // Two kinds are dropped here: the three requests that waited when the set-up came, and the one
  // made while it was in force.
  slave.Command(".MA1-3,6");
  ASSERT_EQ(slave.Ask(tlink::LARGE_ROUTER_SETUP, LARGE_SETUP), ACK);
  slave.Command(".SA4,6");
  ASSERT_EQ(slave.Ask(tlink::OFF_POLL), ACK);
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(slave.Poll(), ACK);

  slave.Command(".SA5,6");
  EXPECT_EQ(slave.Poll(), data(tlink::take(5, 6, AUDIO)));

  // Nor does one that waits hold up a reconfiguration.
  slave.Command(".MA1-3,7");
  slave.console().Clear();
  slave.client().SendLine(".#12");
  EXPECT_TRUE(slave.console().WaitFor("Shutdown completed", 1500ms));
}

TEST(CoreTlinkSlave, TracesWhatPassesWhileItsLogItemIsOn) {
  Slave slave(CONTROLLING);
  EXPECT_TRUE(slave.console().Contains("Protocol - Tlink (Slave) on TLINK1 started\n"));
  Client menu = slave.Open(2000);
  for (const char* answer : {"3", "2", "4"}) menu.SendLine(answer);
  ASSERT_THAT(menu.ReadAll(), testing::HasSubstr("[Tlink Slave] = 1"));

  // The first poll tells the core that there is a master. Without it the request that follows
  // would not be queued, and its QUEUE line would be missing from the trace.
  slave.Poll();
  slave.Command(".SA11,3");
  slave.Poll();
  ASSERT_EQ(slave.Ask(tlink::LARGE_ROUTER_SETUP, LARGE_SETUP), ACK);
  slave.Combo({combo_record(7, 5)});
  slave.Ask(tlink::CROSSPOINT_REQUEST, {1, 0, 2, 0});
  EXPECT_TRUE(
      slave.console().WaitFor("TLINK SLAVE: Slave now online!\n"
                              "TLINK SLAVE: QUEUE D11 S3 L2\n"
                              "TLINK SLAVE: DEQUEUE D11 S3 L2\n"
                              "TLINK SLAVE: On poll with response\n"
                              "TLINK SLAVE (SC): Large Router Setup\n"
                              "TLINK SLAVE (SC): XPT: Src 5 Dest 7 Level 1 -> Src 5 Dest 7 Level 1\n"
                              "TLINK SLAVE (SC): Router Combo Packet\n"
                              "TLINK SLAVE (SC): Request XPTs D1 - D3\n"
                              "TLINK SLAVE (SC): Requesting Router XPTs\n"));
}

TEST(CoreTlinkSlave, TakesNothingFromABadPacketAndServesTheNextGoodOne) {
  const Bytes take = tlink::packet(tlink::body(tlink::ROUTE_REQUEST, SLAVE, tlink::take(1, 9)));
  Bytes wrong_sum = take;
  ++wrong_sum.back();

  // A packet has no time limit, so one that was cut takes its rest from the polls that follow.
  struct Case {
    const char* name;
    Bytes bytes;
    int polls_lost;
  };
  // The sums of the packets with a bad length are right, as in 2 + 99 = 101, so the length alone
  // must rule them out. The cut packet swallows one poll and the stray block start 64; those get
  // no answer, but the poll after them must.
  const Case cases[] = {
      {"noise", {0x00, 0xFF, 0x55, 0xF9, 0x01}, 0},
      {"wrong sum", wrong_sum, 0},
      {"length 0", {0xFD, 0}, 0},
      {"length 1", {0xFD, 1, 1}, 0},
      {"length 2, which has no address", {0xFD, 2, 99, 101}, 0},
      {"cut", Bytes(take.begin(), take.end() - 2), 1},
      {"stray start of a block", {0xFE}, 64},
  };
  Slave slave;
  for (const auto& [name, bytes, polls_lost] : cases) {
    slave.serial("T1").Send(bytes);
    for (int poll = 0; poll < polls_lost; ++poll) ASSERT_EQ(slave.Poll(), SILENCE) << name;
    EXPECT_EQ(slave.Poll(), ACK) << name;
  }
  EXPECT_THAT(slave.Tallies(), IsEmpty());

  slave.serial("T1").Send(sim::ByteView(take).first(3));
  slave.RunFor(1s);
  slave.serial("T1").Send(sim::ByteView(take).subspan(3));
  EXPECT_THAT(slave.Tallies(), ElementsAre(".UV001,009"));
}

}  // namespace
}  // namespace zmx::test
