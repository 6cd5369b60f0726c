// The Talvex commands of the system-controller core, from a client's port to the cards and back.
#include "base/version.h"
#include "tests/support/serial_client.h"
#include "tests/system/syscon/studio.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Each request must draw ".E" and nothing more: the read at the end would catch a tally or a
// second answer that came after the refusals.
void expect_refusals(Client& client, const Lines& requests) {
  for (const std::string& request : requests) EXPECT_EQ(client.Ask(request), ".E") << request;
  EXPECT_THAT(client.ReadLines(), IsEmpty());
}

TEST(CoreTalvex, TakesInterrogatesAndLocks) {
  Studio studio;
  Client client = studio.Open();
  // The state carries over from one exchange to the next, so their order matters. In
  // ".MV1-2+4,7-8" the sources run out before the destinations, and the last one stays: 1 takes 7,
  // 2 takes 8 and 4 takes 8 again. ".IV2-1,4" is answered in the order asked. The take of 6 to the
  // locked output 12 gets no answer, and the interrogation after the unlock still finds 5.
  converse(client, {
                       {".#01", {".A"}},
                       {".SV12,5", {".UV012,005"}},
                       {".IV12", {".AV012,005"}},
                       {".IVA12", {".AV012,005", ".AA012,000"}},
                       {".MV1-2+4,7-8", {".A", ".UV001,007", ".UV002,008", ".UV004,008"}},
                       {".IV2-1,4", {".AV002,008", ".AV001,007", ".AV004,008"}},
                       {".BL12", {".BA012,255"}},
                       {".SV12,6", {}},
                       {".BI12", {".BA012,255"}},
                       {".BI11-12", {".BA011,000", ".BA012,255"}},
                       {".BU12", {".BA012,000"}},
                       {".IV12", {".AV012,005"}},
                       {".SV1733,1", {}},
                       {".UV12,9", {}},
                       {".AV12,9", {}},
                       {".BA12,255", {}},
                       {".A", {}},
                       {".E", {}},
                       {".P", {}},
                       {".F2", {".UV011,011", ".UV012,011"}},
                   });
  EXPECT_EQ(studio.InputAt(4), 8);
  // Source 11 comes from the salvo ".F2". The tally and the answer that the client sent for output
  // 12, both naming source 9, switched nothing.
  EXPECT_EQ(studio.InputAt(12), 11);
}

TEST(CoreTalvex, SwitchesNothingForAMalformedOrOverLongLine) {
  Studio studio;
  Client client = studio.Open();
  // Source 3 is the mark to check against: the refused takes below that aim at output 1 name other
  // sources.
  ASSERT_EQ(client.Ask(".SV1,3"), ".UV001,003");
  expect_refusals(client,
                  {"", ".Z", "\n.SV1,1", ".SV0,1", ".SV65537,1", ".SV1,65537", ".BL0", ".BI1+0", ".#02",
                   ".#100000012", ".F0", ".F3", ".F251", ".MV1,2,V2", ".MV1,5+6", ".MV1-1733,5", ".IV1+",
                   ".SV1,1" + std::string(250, ' '), ".MV1,1" + std::string(3000, '+')});
  EXPECT_EQ(studio.InputAt(1), 3);
  // These are 6 + 249 = 255 characters, the longest line accepted here; the same take with 250
  // spaces, 256 characters, was refused above.
  EXPECT_EQ(client.Ask(".SV1,4" + std::string(249, ' ')), ".UV001,004");
  // A backspace on an empty line does no harm. The 301 others remove the 300 spaces and the 9, so
  // that the line ends as ".SV1,2". It is accepted although it was longer than 255 characters on
  // the way.
  EXPECT_EQ(client.Ask("\b.SV1,9" + std::string(300, ' ') + std::string(301, '\b') + "2"), ".UV001,002");
}

TEST(CoreTalvex, ForgetsHalfALineWithItsConnection) {
  Studio studio;
  ASSERT_EQ(studio.Open().Ask(".SV1,3"), ".UV001,003");
  for (const auto leave :
       {&sim::TcpConnection::Close, &sim::TcpConnection::Abort, &sim::TcpConnection::Vanish}) {
    Client first = studio.Open();
    first.Send(".SV001,1");
    // The half line, which has no carriage return, must reach the core before its connection goes,
    // or there would be nothing to forget.
    studio.RunFor(100ms);
    (first.connection().*leave)();
    Client second = studio.Open();
    // Had the half line been kept, this request would be joined to it as ".SV001,1.IV001" and
    // would not get its plain answer.
    converse(second, {{".IV001", {".AV001,003"}}});
  }
  EXPECT_EQ(studio.InputAt(1), 3);
}

TEST(CoreTalvex, SpeaksToEachPortInItsOwnNumbers) {
  // The core's number is the port's number plus the offset: ".SV1,1" on port 4000 is destination
  // 11 and source 3 to the core. Tallies are converted back, so the core's 20,20 is heard there as
  // 010,018.
  Studio studio(master("SourceOffset = 2 DestinationOffset = 10"));
  Client plain = studio.Open();
  Client offset = studio.Open(4000);
  converse(offset, {
                       {".SV1,1", {".UV001,001"}},
                       {".MV2,4", {".A", ".UV002,004"}},
                       {".IV1+2", {".AV001,001", ".AV002,004"}},
                       {".BL3", {".BA003,255"}},
                       {".RE1", {".RAE001,TX MAIN"}},
                       {".RT1", {".RAT001,CAM 3"}},
                       {".BL0", {".E"}},
                       {".SV65535,1", {}},
                   });
  EXPECT_THAT(plain.ReadLines(), ElementsAre(".UV011,003", ".UV012,006", ".BA013,255"));
  EXPECT_EQ(studio.InputAt(11), 3);

  // Outputs 10 and 11 with sources 5 and 2 test both offsets: destination 10 would be 0 on the
  // other port, and so would source 2.
  converse(plain, {{".SV10,5", {".UV010,005"}}, {".SV11,2", {".UV011,002"}}, {".BL10", {".BA010,255"}}});
  EXPECT_THAT(offset.ReadLines(), IsEmpty()) << "none of these has a number there";

  // Salvo lists are in the core's numbers on every port.
  converse(offset, {{".QC9", {".A"}}, {".QSV20,20", {".A"}}, {".QF9", {".UV010,018"}}});
}

TEST(CoreTalvex, AnswersItsKeywords) {
  Studio studio;
  Client client = studio.Open();
  const std::string version = std::to_string(VERSION_MAJOR) + "," + std::to_string(VERSION_MINOR) + ",";
  // Only the start is compared, because more follows the two version numbers.
  EXPECT_THAT(client.Ask(".&SYSTEMVER"), testing::StartsWith(".&SYSTEMVER," + version));
  converse(client, {
                       {".&INCONTROL", {".&INCONTROL,YES"}},
                       {".$SYSTEMTYPE", {".&SYSTEMTYPE,ZMX-SC"}},
                       {".&TAKECONTROL", {".A"}},
                       {".&RELEASECONTROL", {".A"}},
                       {".&DEVICESTATUS,1F", {".&DEVICESTATUS,1f,OFF"}},
                       {".&DEVICESTATUS,FFFFFFFF", {".&DEVICESTATUS,ffffffff,OFF"}},
                   });
  client.SendLine(".&MONSRC,1,5");
  EXPECT_THAT(client.ReadLines(), testing::Contains(".UV1730,005"));
  client.SendLine(".&MONDST,2,12");
  EXPECT_THAT(client.ReadLines(), testing::Contains(".UV1731,012"));
  // Keywords are matched with their case and their exact number of arguments, and even an empty
  // argument after a comma is one too many. Monitors 1 and 2 were accepted above; 0 and 3 are not.
  expect_refusals(client,
                  {".&", ".&INCONTROL,1", ".&INCONTROL,", ".&incontrol", ".&MON,1,5", ".&DEVICESTATUS",
                   ".&DEVICESTATUS,1,2", ".&DEVICECONFIGURE,1F", ".&MONSRC,1", ".&MONSRC,0,5", ".&MONSRC,1,0",
                   ".&MONSRC,3,5", ".&MONSRC,-1,5", ".&MONSRC,1,1733", ".&MONDST,1,65537"});
}

TEST(CoreTalvex, EditsAndFiresSalvoLists) {
  Studio studio;
  Client client = studio.Open();
  // The first two are refused because this port has not chosen a list yet; after ".QC1" the same
  // kinds of request succeed.
  expect_refusals(client, {".QSV1,1", ".QL", ".QL251", ".QF0", ".QF251", ".QR0", ".QD251", ".QX1"});
  converse(client, {
                       {".QC", {".QC0"}},
                       {".QC1", {".A"}},
                       {".QC", {".QC1"}},
                       {".QL", {".QL1,4"}},
                       {".QR1", {".A"}},
                       {".QSV7,2", {".A"}},
                       {".QSV1733,2", {".A"}},
                       {".QSV8,3", {".A"}},
                       {".QL1", {".QL1,3"}},
                       {".QF1", {".UV007,002", ".UV008,003"}},
                       {".F1", {".UV007,002", ".UV008,003"}},
                       {".QD1", {".A"}},
                       {".QF1", {}},
                   });

  // Two ports fill one list at once. Only its last crosspoint is on a level that the router has.
  Client other = studio.Open(4001);
  ASSERT_EQ(other.Ask(".QC1"), ".A");
  // The client still has list 1 chosen from before. The 1731 equal crosspoints are not merged, so
  // one more makes 1732, which fills the list, and the next is refused.
  for (int n = 0; n < 1731; ++n) (n % 2 == 0 ? client : other).SendLine(".QSC1,1");
  EXPECT_EQ(client.ReadLines().size() + other.ReadLines().size(), 1731);
  converse(client,
           {{".QSV9,4", {".A"}}, {".QSV9,5", {".E"}}, {".QL", {".QL1,1732"}}, {".QF1", {".UV009,004"}}});
}

TEST(CoreTalvex, KeepsWrittenNamesAndSalvosOnlyUntilAReconfiguration) {
  Studio studio;
  Client client = studio.Open();
  expect_refusals(client, {".RS0", ".RS1733", ".RL9", ".RX1", ".WD1733,X", ".WS1,"});
  // The take to output 3 stands outside the loop, so its route has to outlive both
  // reconfigurations.
  converse(client, {
                       {".RL1", {".RAL001,VID"}},
                       {".RM1", {".RAM001,VIDEO"}},
                       {".RD1", {".RAD001,MON1"}},
                       {".RE1", {".RAE001,MON 1"}},
                       {".SV3,9", {".UV003,009"}},
                   });
  for (const char* reconfigure : {".#12", ".&RECONFIGURE"}) {
    // The written name is cut to ten characters when read back, and the name that ".RT1" reads
    // stays as it was. Emptying list 2 gives the reconfiguration something to restore.
    converse(client, {
                         {".WS1,STEADICAM LEFT", {".A"}},
                         {".RS1", {".RAS001,STEADICAM "}},
                         {".RT1", {".RAT001,CAM 1"}},
                         {".QR2", {".A"}},
                     });
    EXPECT_EQ(client.Ask(reconfigure), ".A");
    studio.RunFor(10s);
    // The restart costs the old connection, so the client opens a new one and drops what arrives
    // first, before answers are compared.
    client = studio.Open();
    client.ReadAll();
    converse(client, {{".RS1", {".RAS001,CAM1"}}, {".QL2", {".QL2,2"}}, {".IV3", {".AV003,009"}}});
  }
}

TEST(CoreTalvex, RefreshesAndPollsAPeerAsItsPortIsSet) {
  auto setup = master("RefreshOnConnection = 1 ValidDestStart = 3 ValidDestEnd = 4 ValidLevels = V");
  std::string& text = setup.files.at("system00.kvml");
  // Settings placed just before a port's own text fall within that port's object. If the text were
  // not found, insert would throw instead of leaving the port unset.
  text.insert(text.find("TcpPort = 4001"), "PeriodicPoll = 1000 ");
  text.insert(text.find("TcpPort = 4002"), "PeriodicRefresh = 200 ValidDestEnd = 2 ValidLevels = VA ");
  text.insert(text.find("Interface = COM1"), "RefreshOnConnection = 1 ValidDestEnd = 2 ValidLevels = V ");
  Studio studio(setup);

  EXPECT_THAT(studio.Open(4000).ReadLines(), ElementsAre(".IV003", ".IV004"));

  Client polled = studio.Open(4001);
  Client refreshed = studio.Open(4002);
  // Waiting for a poll starts the measured time just after one, so 2100 ms hold exactly two more
  // at 1000 ms each.
  ASSERT_EQ(polled.ReadLine(), ".#01");
  refreshed.connection().Take();
  studio.RunFor(2100ms);
  EXPECT_EQ(polled.connection().Take(), ".#01\r.#01\r");
  const std::string interrogates = refreshed.connection().Take();
  EXPECT_THAT(interrogates, testing::HasSubstr(".IVA001\r.IVA002\r.IVA001\r"));
  // One destination is asked for in each 200 ms, not the whole range: 2100 / 200 gives about 10
  // lines, one more or less by where the time starts.
  EXPECT_NEAR(std::ranges::count(interrogates, '\r'), 10, 1);

  SerialClient serial(studio, "S1");
  // The refresh made at connection is read away first, so that what follows is the answer to ".P"
  // alone.
  serial.ReadAll();
  serial.Send(".P\r");
  EXPECT_EQ(serial.ReadAll(), ".IV001\r.IV002\r");
}

}  // namespace
}  // namespace zmx::test
