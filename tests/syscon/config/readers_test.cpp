// The readers of the system, router map and names files.
#include <gmock/gmock.h>

#include <memory>

#include "syscon/config/name_table_pool.h"
#include "syscon/config/names_parser.h"
#include "syscon/config/router_io_parser.h"
#include "syscon/config/sc_config_parser.h"
#include "tests/support/board.h"
#include "tests/support/kvml.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

// System and router files need no leading marks, unlike names files. Values that are not known,
// such as "master" and "Talvex", are there on purpose, next to valid ones.
constexpr char SYSTEM_FILE[] = R"(
obj ConfigSettings() { systemMode = sc systemMode = master targetZmxServer = 2 }
obj KnownPorts() {
  obj Port(3) {
    Interface = COM10 Protocol = "JUPITER ASCII" Baudrate = 9600 Parity = "Even" DataBits = 7 StopBits = 2
    RS422Mode = 1 SourceOffset = -4 DestinationOffset = 100 ControllingProtocol = 1 ControllingLevels = A1B
    ValidDestStart = 10 ValidDestEnd = 20 ValidLevels = VAOZ AllowUpdatesAsTakes = 1 PeriodicRefresh = 30
    PeriodicPoll = 5 ProtocolCustom = panelstatus RefreshOnConnection = 1
  }
  obj Port(19) { Interface = UDP UdpPort = 5000 Protocol = "Talvex" }
  obj Port(20) { Interface = TCP TcpPort = 23 ClientIp = "192.168.1.20" Protocol = TALVEX_ROUTER }
}
obj KnownDevices() {
  obj Device(256) {
    deviceType = Tmc deviceTlink = 7 deviceCode = 26 deviceConfig = "a.bin" deviceInterface = TLINK4
    deviceInterfaceId = 3 deviceProtocol = TLINK_TMC_ROUTER deviceIp = "10 0 1" deviceLevels = B deviceOptions = "x=1"
  }
}
obj KnownSalvos() {
  obj Salvo(250) {
    obj SalvoXpt(1732) { salvoXptSrc = 5 salvoXptDest = 10 salvoXptLevels = V }
    obj SalvoXpt(2) { salvoXptSrc = 0 salvoXptDest = 65537 salvoXptLevels = AB }
    obj SalvoXpt(3) {}
  }
}
obj ExtScLev(8) { TrigLev = VA UpdateLev = V }
)";

// A LevelOutput's number is the destination's level, while OutputLevel names the level on the
// router's side; without that key the two are the same. One entry lacks its output number, and
// monitor 9 is one too many.
constexpr char ROUTER_FILE[] = R"(
obj KnownDestOutputs() {
  obj Dst(5) {
    obj LevelOutput(2) { OutputNumber = 17 }
    obj LevelOutput(3) { OutputNumber = 1732 OutputLevel = DA }
    obj LevelOutput(4) { OutputLevel = V }
  }
  obj Dst(40) { OutputMonitor = 1 InputMonitor = 8 OutputMonitor = 9 }
}
obj KnownSourceInputs() {
  obj Src(1732) { obj LevelInput(1) { InputNumber = 3 } obj LevelInput(8) { InputLevel = B InputNumber = 4 } }
}
)";

constexpr char NAMES_FILE[] = R"(##### numLevels = 3
obj KnownLevels() { obj Level(1) { lvlName = VIDEO } obj Level(8) { lN = "AES 7" } }
obj KnownSources() {
  numSources = 5000
  obj Source(3) { sourceName = "CAMERA THREE" sLevels = AC sRm = 8 }
  obj Src(1732) { sN = LAST sRm = 0 }
}
obj KnownDestinations() {
  numDestinations = 12
  obj Destination(1) { destinationName = TX dLevels = V }
  obj Dst(2) { dN = "TX 2" dRm = 1 }
}
)";

// The parsers and the records they fill outlive a single read, so a test can read a second file
// over the first. Each of the three named readers only binds its parser to its record and leaves
// the rest to `Read`.
class CoreFiles : public testing::Test {
 protected:
  bool ReadSystem(std::string_view text) {
    return Read(text, [&](CStreamBuf& file) { return system_parser_->Init(file, *config_); });
  }
  bool ReadRouter(std::string_view text) {
    return Read(text, [&](CStreamBuf& file) { return router_parser_->Init(file, map_.get()); });
  }
  bool ReadNames(std::string_view text) {
    return Read(text, [&](CStreamBuf& file) { return names_parser_->Init(file, "names", names_.get()); });
  }

  // Runs the reader in a job on the board. The stream and the result are locals that the job
  // refers to, which works because Run does not return before the job is done.
  bool Read(std::string_view text, const std::function<bool(CStreamBuf&)>& reader) {
    TextStream stream(text);
    bool result = false;
    board_.Run([&] { result = reader(stream); });
    return result;
  }

  Board board_;
  std::unique_ptr<CScConfigParser> system_parser_ = std::make_unique<CScConfigParser>();
  std::unique_ptr<CRouterIoParser> router_parser_ = std::make_unique<CRouterIoParser>();
  std::unique_ptr<CNamesParser> names_parser_ = std::make_unique<CNamesParser>();
  std::unique_ptr<CScConfig> config_ = std::make_unique<CScConfig>();
  std::unique_ptr<CRouterMap> map_ = std::make_unique<CRouterMap>();
  std::unique_ptr<CNameTable> names_ = std::make_unique<CNameTable>();
};

TEST_F(CoreFiles, EveryKeyOfTheSystemFileReachesItsRecord) {
  ASSERT_TRUE(ReadSystem(SYSTEM_FILE));
  const CScConfig& c = *config_;
  // The unknown "master" after "sc" leaves the mode alone.
  EXPECT_EQ(c.systemMode, TSystemMode::SC);
  EXPECT_TRUE(c.targetZmxServer);

  const TScPortConfig& serial = c.ports[2];
  EXPECT_THAT(std::tie(serial.Interface, serial.Protocol, serial.Baudrate, serial.Parity, serial.DataBits,
                       serial.StopBits, serial.RS422Mode),
              FieldsAre(TPortType{10}, TProtocolType{11}, 9600, 'E', 7, 2, 1));
  // Levels are bits: V is 0x1, A is 0x2, B is 0x4 and O is 0x8000. "A1B" gives just A, as the
  // digit ends the list; in "VAOZ" the Z adds nothing. The offsets keep their sign, and the
  // destination limits stay counted from 1.
  EXPECT_THAT(
      std::tie(serial.SourceOffset, serial.DestinationOffset, serial.ControllingProtocol,
               serial.ControllingLevels, serial.ValidDestStart, serial.ValidDestEnd, serial.ValidLevels),
      FieldsAre(-4, 100, true, 0x2, 10, 20, 0x8003));
  // Giving a period also switches the periodic action on.
  EXPECT_THAT(std::tie(serial.AllowUpdatesAsTakes, serial.PeriodicRefresh, serial.PeriodicPoll,
                       serial.ProtocolCustom, serial.RefreshOnConnection),
              FieldsAre(true, FieldsAre(true, 30), FieldsAre(true, 5), 1u, true));

  // The tuple holds references into the port, so the parameter has to be a reference too; a copy
  // would be gone when the matcher looks.
  const auto network = [](const TScPortConfig& p) {
    return std::tie(p.Interface, p.Protocol, p.ipPort, p.anyClient, p.ClientIp);
  };
  // UdpPort and TcpPort both end up in `ipPort`. Without a ClientIp any client is accepted.
  EXPECT_THAT(network(c.ports[18]),
              FieldsAre(TPortType{18}, TProtocolType::NONE, 5000, true, testing::Each(0)));
  EXPECT_THAT(network(c.ports[19]),
              FieldsAre(TPortType{17}, TProtocolType{7}, 23, false, ElementsAre(192, 168, 1, 20)));

  // Spaces separate the parts of the address as well as dots do, and the missing fourth part is 0.
  EXPECT_THAT(c.devices[255],
              FieldsAre(TDeviceType{4}, 7, 26, ElementsAre(10, 0, 1, 0), TPortType{15}, 3, TProtocolType{6},
                        std::string_view("a.bin"), 0x4, std::string_view("x=1")));

  const TScSalvo& salvo = c.salvos[249];
  // The count is the number of the last crosspoint that was given a key, not the highest: 1732
  // comes first, then 2, and the empty 3 does not count.
  EXPECT_EQ(salvo.count, 2u);
  EXPECT_THAT(salvo.crosspoints[1731], FieldsAre(4, 9, 0x1));
  // Source 0 stays 0. Destination 65537 becomes a number past the last destination, where a cut to
  // 16 bits would have made it a real one.
  EXPECT_THAT(salvo.crosspoints[1], FieldsAre(0, testing::Ge(SC_MAX_DESTS), 0x6));
  // An external level that the file leaves out triggers on its own bit; the eighth has V and A,
  // 0x1 + 0x2.
  EXPECT_THAT(c.TrigLev, ElementsAre(1, 2, 4, 8, 16, 32, 64, 3));
  EXPECT_EQ(c.GetExtUpdateLevels(7), 1);
}

TEST_F(CoreFiles, ASystemFileInheritsNothingFromTheOneBefore) {
  ReadSystem(SYSTEM_FILE);
  // Port 21 does not exist, port 3 has no value and 1 is not an accepted rate, so none of the
  // three may change a port.
  EXPECT_TRUE(
      ReadSystem("obj Salvo(250) { obj SalvoXpt(3) { salvoXptSrc = 1 } }"
                 "obj Port(21) { Baudrate = 1 } obj Port(3) { Baudrate = } obj Port(4) { Baudrate = 1 }"));
  EXPECT_EQ(config_->systemMode, TSystemMode::BRIDGE);
  // Crosspoint 3 alone makes the count 3. The two below it are then part of the salvo, so they
  // must be zero and not what the first file put there.
  EXPECT_EQ(config_->salvos[249].count, 3u);
  EXPECT_THAT(config_->salvos[249].crosspoints[1], FieldsAre(0, 0, 0));
  for (const TScPortConfig& p : config_->ports)
    EXPECT_THAT(std::tie(p.Baudrate, p.Parity, p.DataBits, p.StopBits, p.ipPort, p.anyClient,
                         p.ValidDestStart, p.ValidDestEnd, p.ValidLevels),
                FieldsAre(38400, 'N', 8, 1, -1, true, 1, 1732, 255));
  EXPECT_EQ(config_->devices[255].deviceTlink, -1);
}

TEST_F(CoreFiles, KeysOutsideTheirObjectGoToTheLastOneSelectedAndLongTextsAreCut) {
  // Before any Port object the first port is selected. Device 2 stays selected after its closing
  // brace, so the text goes there, cut to 128 characters.
  ReadSystem("Baudrate = 300 obj Device(2) { deviceCode = 1 } deviceConfig = " + std::string(200, 'x'));
  EXPECT_EQ(config_->ports[0].Baudrate, 300);
  EXPECT_EQ(config_->devices[1].deviceConfig.c_str(), std::string(128, 'x'));
}

TEST_F(CoreFiles, TheRouterMapWorksBothWays) {
  ASSERT_TRUE(ReadRouter(ROUTER_FILE));
  const CRouterMap& m = *map_;
  // Destination 5, level 2, output 17 become 4, 1 and 16. The level masks are the same both ways,
  // since the entry names no other level.
  EXPECT_THAT(
      std::tuple(m.GetOutput(4, 1), m.GetOutputLevel(4, 1), m.GetDestOfOutput(16, 1), m.GetDestLevel(16, 1)),
      FieldsAre(16, 0x2, 4, 0x2));
  // Destination 5 uses output 1732 on its third level, but "DA" puts the output on level A.
  // Looking up by output therefore takes level 1 and answers with the destination's level, 0x4.
  EXPECT_THAT(std::tuple(m.GetOutput(4, 2), m.GetOutputLevel(4, 2), m.GetDestOfOutput(1731, 1),
                         m.GetDestLevel(1731, 1)),
              FieldsAre(1731, 0x2, 4, 0x4));
  // A level without an output number stays unmapped, and a destination or level past the end is
  // answered with SC_NONE.
  EXPECT_THAT(std::tuple(m.GetOutput(4, 3), m.GetOutputLevel(4, 3), m.GetOutput(1732, 0), m.GetInput(0, 8)),
              FieldsAre(SC_NONE, 0, SC_NONE, SC_NONE));
  // The second input gives its level before its number; the order of the keys makes no difference.
  EXPECT_THAT(std::tuple(m.GetInput(1731, 0), m.GetSourceOfInput(2, 0), m.GetInput(1731, 7),
                         m.GetSourceOfInput(3, 2)),
              FieldsAre(2, 1731, 3, 1731));
  // Destination 40 is both output monitor 1 and input monitor 8. The number 9 that follows is
  // ignored and does not undo the 1.
  EXPECT_THAT(
      std::tuple(m.GetOutputMonitor(0), m.GetInputMonitor(7), m.GetInputMonitor(0), m.GetOutputMonitor(8)),
      FieldsAre(39, 39, SC_NONE, SC_NONE));
  EXPECT_TRUE(m.IsOutputMonitor(39));
  // Unassigned monitors also read as SC_NONE, so a plain comparison with them would find a match
  // here.
  EXPECT_FALSE(m.IsOutputMonitor(SC_NONE));
}

TEST_F(CoreFiles, RouterNumbersOutOfRangeDoNotWrapOntoOthers) {
  ReadRouter(ROUTER_FILE);
  // Cut to 16 bits, 65537 and -65535 would both be 1, and 33 is 1 again modulo 32. H would be the
  // ninth level, one more than the map has. The stray semicolon at the end makes the read fail.
  EXPECT_FALSE(ReadRouter(R"(
      obj Dst(65537) { obj LevelOutput(1) { OutputNumber = 1 } OutputMonitor = 1 }
      obj Dst(1) { obj LevelOutput(1) { OutputNumber = 65537 } obj LevelOutput(33) { OutputNumber = 1 }
                   obj LevelOutput(0) { OutputNumber = 1 } obj LevelOutput(1) { OutputNumber = 1 OutputLevel = H } }
      obj Src(-65535) { obj LevelInput(1) { InputNumber = 1 } }
      obj Src(2) { obj LevelInput(1) { InputNumber = 9 } } ;)"));
  // The last of these was mapped by the first file and shows that it was cleared.
  for (const TSrcDest number : {map_->GetOutput(0, 0), map_->GetDestOfOutput(0, 0), map_->GetInput(0, 0),
                                map_->GetOutputMonitor(0), map_->GetOutput(4, 1)})
    EXPECT_EQ(number, SC_NONE);
  // What stands before the error is kept: input 9, counted from 0.
  EXPECT_EQ(map_->GetInput(1, 0), 8);
}

TEST_F(CoreFiles, EveryKeyOfANamesFileReachesTheTable) {
  ASSERT_TRUE(ReadNames(NAMES_FILE));
  const CNameTable& n = *names_;
  // The counts come from their own keys: 5000 is held to 1732, and naming level 8 does not raise
  // the 3.
  EXPECT_THAT(std::tuple(n.GetSourceCount(), n.GetDestCount(), n.GetLevelCount()), FieldsAre(1732, 12, 3));
  // An empty string is an entry without a name; null is an index or a type that does not exist.
  // EXPECT_STREQ tells the two apart. The alias type finds the name of source 1732.
  const std::tuple<u32, u32, const char*> names[] = {
      {NAME_LEVEL, 0, "VIDEO"},
      {NAME_LEVEL, 7, "AES 7"},
      {NAME_LEVEL, 8, nullptr},
      {NAME_SOURCE, 2, "CAMERA THR"},
      {NAME_SOURCE, 0, ""},
      {NAME_SOURCE_ALIAS, 1731, "LAST"},
      {NAME_DESTINATION, 0, "TX"},
      {NAME_DESTINATION, 1, "TX 2"},
      {NAME_DESTINATION, 1732, nullptr},
      {4, 0, nullptr},
  };
  for (const auto& [type, index, name] : names) EXPECT_STREQ(n.GetName(type, index), name);
  // Source 3 is remapped to 8, so 2 leads to 7 and the reverse leads back from 7 to 2. A remap of
  // 0 means none, and an entry without the key maps to itself.
  EXPECT_THAT(std::tuple(n.GetRemap(NAME_SOURCE, 2), n.GetReverseSourceRemap(NAME_SOURCE, 7),
                         n.GetRemap(NAME_SOURCE, 1731), n.GetRemap(NAME_DESTINATION, 1),
                         n.GetRemap(NAME_DESTINATION, 5)),
              FieldsAre(7, 2, SC_NONE, 0, 5));
  // "AC" allows A but not V. C would be level 3, one past the three levels of this file, and is
  // not allowed either. Destination 2 gives no levels and is not restricted.
  EXPECT_THAT(
      std::tuple(n.IsSourceLevelAllowed(2, 0), n.IsSourceLevelAllowed(2, 1), n.IsSourceLevelAllowed(2, 3),
                 n.IsDestLevelAllowed(0, 1), n.IsDestLevelAllowed(1, 1)),
      FieldsAre(false, true, false, false, true));
}

TEST_F(CoreFiles, ANamesFileNeedsItsMarksAndKeepsWhatCameBeforeAnError) {
  ReadNames(NAMES_FILE);
  // Unlike a refused panel file, a refused names file has already emptied the table.
  EXPECT_FALSE(ReadNames("####\nnumSources = 1"));
  EXPECT_STREQ(names_->GetName(NAME_LEVEL, 0), "");

  // A negative count becomes 0, and a name outside any object goes to the first entry. Destination
  // 65537 must not wrap onto that entry and turn "A" into "B". The text ends inside a quote, so
  // the last name is lost, yet the read succeeds.
  EXPECT_TRUE(ReadNames("#####\nnumSources = -1 dN = A obj Dst(65537) { dN = B } obj Dst(2) { dN = \"cut"));
  EXPECT_EQ(names_->GetSourceCount(), 0u);
  EXPECT_STREQ(names_->GetName(NAME_DESTINATION, 0), "A");
  EXPECT_STREQ(names_->GetName(NAME_DESTINATION, 1), "");
}

// The sanitizers and the checked containers are the judges.
TEST_F(CoreFiles, GarbledFilesStayInsideTheirRecords) {
  // The fixed seed gives the same sequence of numbers in every run, so a failure can be repeated.
  std::mt19937 random(1);
  for (int i = 0; i < 100; ++i) {
    ReadSystem(garbled(SYSTEM_FILE, random));
    ReadRouter(garbled(ROUTER_FILE, random));
    ReadNames(garbled(NAMES_FILE, random));
    // Too large a count does not itself touch memory outside a record, so it has to be checked
    // separately.
    ASSERT_LE(config_->salvos[249].count, SC_MAX_DESTS);
    ASSERT_LE(names_->GetLevelCount(), SC_MAX_LEVELS);
  }
}

TEST(NameTablePool, LendsSixteenSparesAndNeverTheSystemTables) {
  Board board;
  const auto pool = std::make_unique<CNameTablePool>();
  board.Run([&] {
    pool->Init();
    CNameTable* last = nullptr;
    while (CNameTable* table = pool->Take()) last = table;
    EXPECT_EQ(pool->in_use(), 16);

    // Of these releases just one may count: the two system tables are not spares, and `last` is
    // handed in twice. The pool therefore lends `last` once more and is empty again.
    for (CNameTable* table : {pool->GetSystemNames(), pool->GetDisplayNames(), last, last})
      pool->Release(table);
    pool->Release(nullptr);
    EXPECT_EQ(pool->Take(), last);
    EXPECT_EQ(pool->Take(), nullptr);
  });
}

}  // namespace
}  // namespace zmx::test
