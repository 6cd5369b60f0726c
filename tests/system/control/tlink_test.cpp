// The router as the slave of a Tlink master on each of its link ports.
#include <gmock/gmock.h>

#include "sim/board/mpc8270.h"
#include "sim/peers/tlink_master.h"
#include "tests/support/frame.h"

namespace zmx::test {
namespace {

using sim::Bytes;
using sim::TlinkMaster;
using Crosspoints = std::vector<TlinkMaster::Crosspoint>;

constexpr u8 WITH_UPDATES = 0x02;
constexpr u8 ALL = TlinkMaster::BROADCAST;
const Bytes SILENCE;
const Bytes ACK = {0x04, 0};
const Bytes NAK = {0x05, 0};
const Bytes NO_UPDATE = {0x34, 0, 0, 0, 0, 0};

TEST(TlinkSlave, IsPolledTakesAndReportsOnEveryLinkPort) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  unsigned source = 260;
  for (const char* line : {"T1", "T2", "T3", "T4"}) {
    SCOPED_TRACE(line);
    TlinkMaster master(frame.engine(), frame.serial(line));
    ASSERT_TRUE(master.Poll());
    ASSERT_TRUE(master.SetLinkParameters(1024, WITH_UPDATES, {1, 2}));
    EXPECT_EQ(master.CollectUpdates(), Crosspoints{});

    EXPECT_TRUE(master.Take({{300, ++source}, {301, 5}, {300, 2, 1}}));
    EXPECT_EQ(client.ReadLines().size(), 3u);
    EXPECT_EQ(frame.InputAt(301), source + 1);
    EXPECT_EQ(master.CollectUpdates(), (Crosspoints{{300, source}, {301, 5}, {300, 2, 1}}));
    EXPECT_EQ(master.bad_bytes(), 0u);
  }
}

TEST(TlinkSlave, ReportsOnlyWhatTheLinkParametersAllow) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  TlinkMaster master(frame.engine(), frame.serial("T1"));
  ASSERT_TRUE(master.Poll());
  const auto updates_with = [&](unsigned size, u8 options, const Bytes& levels) {
    EXPECT_TRUE(master.SetLinkParameters(size, options, levels));
    master.CollectUpdates();
    client.SendLine(".MV1500+10+A11,3");
    client.ReadAll();
    return master.CollectUpdates();
  };
  EXPECT_EQ(updates_with(2048, WITH_UPDATES, {1, 2}), (Crosspoints{{1499, 2}, {9, 2}, {10, 2, 1}}));
  EXPECT_EQ(updates_with(1024, WITH_UPDATES, {1}), (Crosspoints{{9, 2}}));
  EXPECT_EQ(updates_with(2048, 0x89, {1, 2}), Crosspoints{});
}

TEST(TlinkSlave, AnswersEachRequestAsItsMasterExpects) {
  Frame frame(one_controller());
  TlinkMaster master(frame.engine(), frame.serial("T2"));
  frame.RunFor(10s);
  EXPECT_FALSE(master.Poll());
  frame.RunUntilReady();

  const std::pair<Bytes, Bytes> conversation[] = {
      {{0x07, 0}, NAK},  // Not polled yet.
      {{0x31, ALL, 0, 1, 2, 0}, NAK},
      {{0x06, 1}, SILENCE},
      {{0x06, ALL}, ACK},
      {{0x07, 0}, NO_UPDATE},
      {{0x33, 0, 0, 1, 2, 0}, NO_UPDATE},
      {{0x31, ALL, 0, 2, 3, 0}, SILENCE},
      {{0x31, 0, 0xE0, 1, 2, 0}, NAK},  // No such source.
      {{0x31, 0, 0x0F, 1, 2, 0}, NAK},
      {{0x31, 0, 0, 1, 9, 32, 0, 3, 4, 0, 0, 1, 9}, NAK},  // No such level, a good group, and part of one.
      {{0x22, ALL}, SILENCE},
      {{0x39, ALL}, NO_UPDATE},
      {{0x42, 0}, NAK},
      {{0x45, 0}, NO_UPDATE},
      {{0x45, ALL}, SILENCE},
      {{0x46, 0}, ACK},
      {{0xEF, 0, 13, 1, 0, 0}, {0xEF, 0, 0xD1, 0x30, 1, 0}},
      {{0xEF, 0, 13, 2, 0, 0}, {0xEF, 0, 0xD2, 1, 0, 0}},
      {{0xEF, 0, 13, 3, 0, 0}, {0xEF, 0, 0xD3, 0, 0, 0}},
      {{0xEF, 0, 13, 0x83, 0, 0}, SILENCE},
      {{0xEF, 0, 13, 6, 0, 0}, NAK},
      {{0xEF, ALL, 13, 1, 0, 0}, SILENCE},
      {{0x77, 0}, SILENCE},
  };
  for (const auto& [request, answer] : conversation)
    EXPECT_EQ(master.Ask(request), answer) << testing::PrintToString(request);
  EXPECT_EQ(frame.InputAt(2), 3);
  EXPECT_EQ(frame.InputAt(3), 4);
  EXPECT_EQ(frame.InputAt(4), 5);

  Crosspoints largest_frame;
  for (unsigned destination = 100; destination < 163; ++destination)
    largest_frame.push_back({destination, 40});
  EXPECT_TRUE(master.Take(largest_frame));
  frame.RunFor(200ms);
  EXPECT_EQ(frame.InputAt(163), 41);
}

// A test of the whole frame learns so which takes the router read, and which it refused.
TEST(TlinkSlave, NotesEachCrosspointThatItTakesOrRefuses) {
  Frame frame(one_controller());
  std::vector<std::string> notes;
  frame.top().chip().core().OnNote([&](std::string_view note) {
    if (note.find(" T2: ") != std::string_view::npos) notes.emplace_back(note);
  });
  TlinkMaster master(frame.engine(), frame.serial("T2"));
  frame.RunUntilReady();

  EXPECT_EQ(master.Ask({0x31, ALL, 0, 1, 2, 0}), NAK);  // Not polled yet.
  EXPECT_EQ(master.Ask({0x06, ALL}), ACK);
  EXPECT_EQ(master.Ask({0x31, ALL, 0, 2, 3, 0}), SILENCE);
  EXPECT_EQ(master.Ask({0x31, 0, 0xE0, 1, 2, 0, 0, 3, 4, 0}), NAK);  // No such source, and a good one.
  frame.top().chip().core().OnNote({});

  EXPECT_THAT(notes, testing::ElementsAre("router reads T2: crosspoint 1,2 on levels 0x0001",
                                          "router refuses T2: crosspoint 1,2 on levels 0x0001",
                                          "router reads T2: crosspoint 2,3 on levels 0x0001",
                                          "router reads T2: crosspoint 1,3586 on levels 0x0001",
                                          "router refuses T2: crosspoint 1,3586 on levels 0x0001",
                                          "router reads T2: crosspoint 3,4 on levels 0x0001"));
  frame.RunFor(200ms);
  EXPECT_EQ(frame.InputAt(4), 5);
}

}  // namespace
}  // namespace zmx::test
