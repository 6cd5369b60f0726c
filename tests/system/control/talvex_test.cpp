// The router's own Talvex ports in slave mode, on TCP and on the serial lines.
#include <gtest/gtest.h>

#include "sim/board/compact_flash.h"
#include "sim/peers/tcp_connection.h"
#include "tests/support/frame.h"
#include "tests/support/serial_client.h"

namespace zmx::test {
namespace {

// Every command, on destinations 101 to 108. It leaves them as another port may find them.
template <typename Port>
void TryEveryCommand(Frame& frame, Port& port) {
  port.ReadAll();
  EXPECT_EQ(port.Ask(".#01"), ".A");
  // Gives all eight a known input first, since the port tried before has left other routes on
  // them.
  port.Send(".MV101-108,9\r");
  port.ReadAll();

  EXPECT_EQ(port.Ask(".SV102,5"), ".UV102,005");
  EXPECT_EQ(port.Ask(".IV102"), ".AV102,005");
  // The range runs downwards and the sources are paired in the order given: 105 takes 5 and 104
  // takes 6.
  EXPECT_EQ(port.Ask(".MV105-104,5+6"), ".UV105,005");
  EXPECT_EQ(port.ReadLine(), ".UV104,006");
  EXPECT_EQ(port.Ask(".LV101,-"), ".AV101,009V102,005V103,009V104,006V105,005V106,009V107,009V108,009");
  // Lists by source, so it also fails if a destination other than 102 and 105 still carries 5.
  EXPECT_EQ(port.Ask(".LV-,5"), ".AV102,005V105,005");

  EXPECT_EQ(port.Ask(".BL102"), ".BA102,255");
  EXPECT_EQ(port.Ask(".BI102"), ".BA102,255");
  EXPECT_EQ(port.Ask(".SV102,7"), ".E");
  // Without the unlock, the next port to run this sequence would be refused its takes on 102.
  EXPECT_EQ(port.Ask(".BU102"), ".BA102,000");
  EXPECT_EQ(port.Ask(".SA103,3"), ".UA103,003");
  EXPECT_EQ(port.Ask(".IA103"), ".AA103,003");

  // Both are answers, not commands. When they come in, they must not be answered in turn, not even
  // with an error.
  port.Send(".A\r.E\r");
  EXPECT_EQ(port.ReadAll(), "");
  EXPECT_EQ(frame.InputAt(102), 5);
  EXPECT_EQ(frame.InputAt(104), 6);
}

TEST(TalvexSlave, ServesEveryCommandOnEveryPort) {
  Frame frame = Frame::Started(one_controller());
  // Both kinds of client offer the same calls, so one template serves TCP and serial lines.
  for (const u16 port : {3737, 3738}) {
    SCOPED_TRACE(port);
    Client client = frame.Connect(frame.top(), port);
    TryEveryCommand(frame, client);
  }
  for (const char* line : {"S1", "S2", "S3", "S4", "S5"}) {
    SCOPED_TRACE(line);
    SerialClient client(frame, line);
    TryEveryCommand(frame, client);
  }
}

TEST(TalvexSlave, TalliesReachEveryPortOfBothControllersOnce) {
  Frame frame = Frame::Started();
  frame.RunFor(8s);  // The serial ports are still reporting the routes that were loaded at start.
  Client top = frame.Connect(frame.top(), 3737);
  Client bottom = frame.Connect(frame.bottom(), 3738);
  SerialClient shared(frame, "S1");
  SerialClient standby_only(frame, "S5", Slot::BOTTOM);
  shared.ReadAll();
  standby_only.ReadAll();

  // The whole text is compared, so a tally that comes twice fails just like one that is missing.
  // Reading also empties all four ports for the next tally.
  const auto expect_everywhere = [&](const std::string& tally) {
    EXPECT_EQ(top.ReadAll(), tally);
    EXPECT_EQ(bottom.ReadAll(), tally);
    EXPECT_EQ(shared.ReadAll(), tally);
    EXPECT_EQ(standby_only.ReadAll(), tally);
  };
  top.SendLine(".SV12,5");
  expect_everywhere(".UV012,005\r");
  bottom.SendLine(".SV13,6");
  expect_everywhere(".UV013,006\r");
  standby_only.Send(".BL13\r");
  expect_everywhere(".BA013,255\r");
  EXPECT_EQ(frame.InputAt(12), 5);
  EXPECT_EQ(frame.InputAt(13), 6);

  EXPECT_EQ(shared.Ask(".#01"), ".A");  // Both heard it.
  // Exactly one of the two controllers may answer on the shared line; a second answer would show
  // up here or as a collision.
  EXPECT_EQ(shared.ReadAll(), "");
  EXPECT_EQ(shared.line().collisions(), 0u);
}

TEST(TalvexSlave, RefusesWithoutSwitching) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  ASSERT_EQ(client.Ask(".SV12,5"), ".UV012,005");
  // 0 and 1153 are refused as sources, the latter one more than the inputs of two frames of 576.
  // The others have a wrong form or an unknown command.
  for (const char* line : {".SV12,0", ".SV12,1153", ".SV00012,6", ".S12,6", ".SB12,6", ".SA12,7", ".MV12,6+7",
                           ".MV12,6,13", ".IVA12", ".IB12", ".P"})
    EXPECT_EQ(client.Ask(line), ".E") << line;
  // Each refused line gets its single error and nothing more, no tally in particular.
  EXPECT_EQ(client.ReadAll(), "");
  EXPECT_EQ(frame.InputAt(12), 5);

  // A multi-take that is refused in part still takes the rest.
  ASSERT_EQ(client.Ask(".BL12"), ".BA012,255");
  // Output 12 is locked and gives the error, while 13 is taken and tallied.
  client.SendLine(".MV12-13,7");
  EXPECT_EQ(client.ReadLines(), (Lines{".E", ".UV013,007"}));
}

TEST(TalvexSlave, TakesTheLargestMultiTakeAndReloadsOnRequest) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  client.SendLine(".MV1-1728,5");
  // One line brings one tally for each destination, and 1728 is three times 576.
  EXPECT_EQ(client.ReadLines().size(), 1728u);
  for (const int output : {1, 300, 576}) EXPECT_EQ(frame.InputAt(output), 5);
  // The list ends at 1728, although the monitors go on from 1729.
  EXPECT_EQ(client.Ask(".LV1727,-"), ".AV1727,005V1728,005");

  const auto sectors_before = frame.top().compact_flash().sectors_read();
  client.SendLine(".#12");
  EXPECT_EQ(client.Ask(".#01", 10s), ".A");
  // The answer alone could come without a reload. Only a higher sector count shows that the card
  // was read again.
  EXPECT_GT(frame.top().compact_flash().sectors_read(), sectors_before);
}

TEST(TalvexSlave, TellsNoSourceAsZero) {
  Frame frame = Frame::Started(one_controller());
  Client client = frame.Connect(frame.top(), 3737);
  client.SendLine(".SV1729,5");  // A monitor, which takes the route from the other of its pair.
  // The monitor that loses the route is told first, then the one that takes it.
  EXPECT_EQ(client.ReadLines(), (Lines{".UV1730,000", ".UV1729,005"}));
  EXPECT_EQ(client.Ask(".IV1730"), ".AV1730,000");
}

TEST(TalvexSlave, AnswersBeforeTheRouterHasStarted) {
  Frame frame(one_controller());
  // Long enough for the ports to answer, but too early for routes: a take is refused and a list
  // comes back without entries.
  frame.RunFor(8s);
  Client client = frame.Connect(frame.top(), 3737);
  SerialClient own_line(frame, "S5");
  SerialClient shared_line(frame, "S1");
  SerialClient echoing_line(frame, "FT1");
  EXPECT_EQ(client.Ask(".SV1,1"), ".E");
  EXPECT_EQ(client.Ask(".LV-,-"), ".A");
  EXPECT_EQ(own_line.Ask(".#01"), ".A");
  EXPECT_EQ(shared_line.Ask(".#01"), "");
  // This line sends back the very text it was given, not an answer to it.
  EXPECT_EQ(echoing_line.Ask(".#01"), ".#01");
}

TEST(TcpControlPort, ANewClientStartsAfresh) {
  Frame frame = Frame::Started(one_controller());
  Client first = frame.Connect(frame.top(), 3737);
  ASSERT_EQ(first.Ask(".SV1,7"), ".UV001,007");
  // No line end, so the take is incomplete. If it outlived its client, the next one's text would
  // be added to it.
  first.Send(".SV1,1");
  frame.RunFor(100ms);

  Client second = frame.Connect(frame.top(), 3737);
  // Sent in two pieces with a pause between them, which must be joined into one command.
  second.Send(".#");
  frame.RunFor(100ms);
  EXPECT_EQ(second.Ask("01"), ".A");
  EXPECT_TRUE(first.connection().ended());
  EXPECT_EQ(second.ReadAll(), "");

  // What a client sends before it leaves is done, and is not told to the next one.
  second.SendLine(".SV2,8");
  second.connection().Close();
  frame.RunFor(500ms);
  EXPECT_EQ(frame.Connect(frame.top(), 3737).ReadAll(), "");
  // Still 7, so the first client's unfinished take was dropped and never carried out.
  EXPECT_EQ(frame.InputAt(1), 7);
  EXPECT_EQ(frame.InputAt(2), 8);

  Client discarded = frame.Connect(frame.top(), 3739);
  EXPECT_EQ(discarded.Ask(".SV1,9"), "");
  // The bytes are acknowledged, so this port reads what it gets, but it neither answers nor
  // switches.
  EXPECT_EQ(discarded.connection().unacknowledged(), 0u);
  EXPECT_EQ(frame.InputAt(1), 7);
}

}  // namespace
}  // namespace zmx::test
