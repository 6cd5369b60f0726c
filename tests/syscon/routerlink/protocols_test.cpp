// A master and a panel, each with a core of its own.
#include <gmock/gmock.h>

#include "storage/ata/media.h"
#include "syscon/protocol/protocol_manager.h"
#include "syscon/routerlink/rlink_client_protocol.h"
#include "syscon/routerlink/rlink_protocol.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"
#include "tests/syscon/routerlink/lossy_port.h"

namespace zmx::test {
namespace {

using namespace std::string_literals;

// A mask of levels; the same level has index 0 where a table is read.
constexpr TLevel VIDEO = 1;
constexpr int DEVICE_ID = 7;
constexpr TSrcDest WATCHED = 40;  // The panel interrogates so many destinations.

// One end of the link with its own port, configuration, device table and manager, so that the two
// ends share nothing but the joined ports.
template <typename Protocol>
struct Core {
  explicit Core(TScIpAddress address) : port(address) {}

  void Build(TSystemMode mode) {
    config.SetDefaults();
    devices.Init();
    manager.Init(&config, &devices, nullptr);
    manager.table().systemMode = mode;
    protocol.InitResources();
    manager.AddProtocol(&protocol, &port);
  }
  TSrcDest Source(TSrcDest dest) { return manager.table().GetSource(dest, 0); }

  LossyPort port;
  CScConfig config;
  CManagedDeviceTable devices;
  CProtocolManager manager;
  Protocol protocol;
};

// Looks every 10 ms and once more when the time is up. It returns at once if the condition already
// holds, so a test that waits for a change must first be sure that the old state is gone.
template <typename Condition>
bool within(int ms, Condition holds) {
  for (; ms > 0 && !holds(); ms -= 10) CPlatformServices::Sleep(10);
  return holds();
}

class RouterLink : public testing::Test {
 protected:
  // The file is the run of decimal numbers 012345..., cut off after the number that reaches 33,000
  // bytes. Its content changes along the way, so a block left out or out of place shows up in the
  // comparison.
  static test::Setup WithPanelFile() {
    test::Setup setup = one_controller();
    for (int n = 0; setup.files["panel.bin"].size() < 33'000; ++n)
      setup.files["panel.bin"] += std::to_string(n);
    return setup;
  }

  // Sets up both ends completely before either manager starts. Without a file name the device is
  // added with no map entry and no download takes place.
  void Start(const char* file = nullptr) {
    CPlatformServices::SetInControl(true);
    master->port.Join(panel->port);
    master->Build(TSystemMode::SC);
    master->devices.SetConfigured(DEVICE_ID);
    master->protocol.Init(&master->port, &master->manager, file ? files.get() : nullptr);
    EXPECT_TRUE(master->protocol.AddDevice(PANEL, DEVICE_ID, file ? AddFile(file) : nullptr));

    panel->Build(TSystemMode::BRIDGE);
    panel->protocol.Init(&panel->port, &panel->manager);
    panel->protocol.SetControlling(true, VIDEO);
    // Counted from one: it covers destinations 0 to 39 of the tables, so index 40, WATCHED itself,
    // lies just outside.
    panel->protocol.SetDestRange(1, WATCHED, VIDEO);
    panel->protocol.RefreshOnConnection = panel->protocol.AllowNoSource = true;
    master->manager.Start();
    panel->manager.Start();
  }

  const DeviceMapEntry* AddFile(const char* file) {
    StartDisk();
    media_wait_mounted();
    files->Reset();
    files->SetBasePath("[cflash]/");
    return files->AddDevice(DEVICE_ID, TDeviceType::PANEL, 0, file, "");
  }

  // Both ends must agree, since each finds out for itself and at its own time.
  bool ComesOnline() {
    return within(30'000,
                  [&] { return master->protocol.IsDeviceOnline(PANEL) && panel->protocol.IsOnline(); });
  }

  void SetFaults(unsigned lost, unsigned duplicated) {
    master->port.percent_lost = panel->port.percent_lost = lost;
    master->port.percent_duplicated = panel->port.percent_duplicated = duplicated;
  }

  // The data of the master's messages of a type, repeats left out.
  std::vector<std::string> SentByMaster(char type) const {
    std::vector<std::string> found;
    // Five bytes of header come first, then the type at 5, the length at 6 and 7, and the data.
    // The size test leaves out bare acknowledgements, and only the first message of a packet is
    // seen.
    for (const std::string& packet : master->port.sent)
      if (packet.size() >= 8 && packet[5] == type) found.push_back(packet.substr(8));
    // Only neighbours are compared, which is enough for a packet sent again before the next one.
    // Two equal messages in a row would count as one.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  }

  std::unique_ptr<Core<CRlinkProtocol>> master = std::make_unique<Core<CRlinkProtocol>>(MASTER);
  std::unique_ptr<Core<CRlinkClientProtocol>> panel = std::make_unique<Core<CRlinkClientProtocol>>(PANEL);
  std::unique_ptr<CDeviceMapTable> files = std::make_unique<CDeviceMapTable>();
  Board board{WithPanelFile()};
};

TEST_F(RouterLink, KeepsBothTablesAlikeThroughLossAndDuplication) {
  board.Run([&] {
    SetFaults(15, 20);
    Start();
    ASSERT_TRUE(ComesOnline());
    // Source 100 differs from all the final values, 0 to 39, so the comparison at the end cannot
    // pass on what the poll left behind.
    for (TSrcDest dest = 0; dest <= WATCHED; ++dest)
      master->manager.table().SetRoute(dest, 100, VIDEO, nullptr);
    panel->protocol.PollDestinations(true);
    ASSERT_TRUE(within(10'000, [&] { return panel->Source(WATCHED - 1) == 100; }));

    // Each end changes every other destination.
    for (TSrcDest dest = 0; dest < WATCHED; dest += 2) {
      panel->manager.NotifyRouteTake(dest, VIDEO, dest);
      master->manager.table().SetRoute(dest + 1, dest + 1, VIDEO, nullptr);
    }
    // Outside the panel's range. On the line it would be destination 41 and source 6, the text
    // that must not appear below.
    master->manager.table().SetRoute(WATCHED, 5, VIDEO, nullptr);
    // Asked for after all the route changes. The checks below rely on those having arrived by the
    // time the panel shows the lock.
    panel->manager.NotifyLockTake(3, DEST_LOCKED);
    ASSERT_TRUE(within(10'000, [&] { return panel->manager.table().GetLock(3) == DEST_LOCKED; }));
    for (TSrcDest dest = 0; dest < WATCHED; ++dest) {
      EXPECT_EQ(master->Source(dest), dest);
      EXPECT_EQ(panel->Source(dest), dest);
    }
    EXPECT_EQ(master->manager.table().GetLock(3), DEST_LOCKED);
    EXPECT_THAT(SentByMaster('Q'), testing::Not(testing::Contains(".UV041,006\r")))
        << "nobody asked about it";
    EXPECT_THAT(SentByMaster('B'), testing::IsEmpty());

    EXPECT_TRUE(within(
        5000, [&] { return master->protocol.blocks_in_use() + panel->protocol.blocks_in_use() == 0; }));
    master->manager.Shutdown();
    panel->manager.Shutdown();
  });
}

TEST_F(RouterLink, DownloadsTheDevicesFileAndAgainOnRequest) {
  const std::string file = WithPanelFile().files.at("panel.bin");
  board.Run(
      [&] {
        SetFaults(10, 0);
        Start("panel.bin");
        for (int round = 0; round < 2; ++round) {
          ASSERT_TRUE(ComesOnline());
          const std::vector<std::string> blocks = SentByMaster('B');
          std::string joined;
          for (size_t n = 0; n < blocks.size(); ++n) {
            // The low six bits count the blocks and go round after 64; 0x80 marks the first and
            // 0x40 the last. Of 67 blocks, number 0 has 0x80, number 64 has plain 0 and number 66
            // has 0x42.
            const size_t flags = n % 64 | (n == 0 ? 0x80 : 0) | (n + 1 == blocks.size() ? 0x40 : 0);
            EXPECT_EQ(blocks[n].substr(0, 6), "\1\0\2\0\0"s + static_cast<char>(flags)) << n;
            joined += blocks[n].substr(6);
          }
          EXPECT_EQ(blocks.size(), 67);
          EXPECT_TRUE(joined == file);

          // The second round must count only its own blocks.
          master->port.sent.clear();
          master->devices.RequestReconfigure(DEVICE_ID);
          // Without this wait, ComesOnline could return at once on the old state, before the
          // second download.
          EXPECT_TRUE(within(600, [&] { return !master->protocol.IsDeviceOnline(PANEL); }));
        }
      },
      120s);
}

TEST_F(RouterLink, LeavesADeviceWithoutAFileOffLine) {
  board.Run([&] {
    Start("missing.bin");
    EXPECT_FALSE(within(5000, [&] { return master->protocol.IsDeviceOnline(PANEL); }));
    // The master did send to the panel, so the device is not off line for want of trying.
    EXPECT_FALSE(SentByMaster('P').empty());
  });
}

TEST_F(RouterLink, RecoversFromACutLinkAndFromALossOfControl) {
  board.Run([&] {
    Start();
    ASSERT_TRUE(ComesOnline());
    SetFaults(100, 0);
    // The master notices the cut first; the panel still believes in the link at that moment and
    // needs up to 2100 ms more.
    EXPECT_TRUE(within(2000, [&] { return !master->protocol.IsDeviceOnline(PANEL); }));
    EXPECT_TRUE(panel->protocol.IsOnline());
    EXPECT_TRUE(within(2100, [&] { return !panel->protocol.IsOnline(); }));
    SetFaults(0, 0);
    ASSERT_TRUE(ComesOnline());

    CPlatformServices::SetInControl(false);
    EXPECT_TRUE(within(600, [&] { return !master->protocol.IsDeviceOnline(PANEL); }));
    // Cleared only once the device is off line, so that the packets sent until then do not count
    // against the silence of the next five seconds.
    master->port.sent.clear();
    CPlatformServices::Sleep(5000);
    EXPECT_THAT(master->port.sent, testing::IsEmpty());
    CPlatformServices::SetInControl(true);
    EXPECT_TRUE(ComesOnline());
  });
}

TEST_F(RouterLink, ExecutesOnlyWholeLinesWithinTheTables) {
  // The length is given apart from the text, so that a datagram can promise more or less than it
  // holds.
  const auto unreliable = [](size_t length, const std::string& text) {
    return "\0\0\0\0\0Q"s + static_cast<char>(length >> 8) + static_cast<char>(length) + text;
  };
  board.Run([&] {
    Start();
    // Salvo 1 on the line is index 0 here; it routes source 8 to destination 2.
    master->config.salvos[0] = {1, {{{8, 2, VIDEO}}}};
    ASSERT_TRUE(ComesOnline());
    // In order: two interrogates beyond the tables, a take whose length promises one byte more
    // than arrives, and two padded lines of 306 and 600 bytes. None has an effect. Then length 6
    // cuts ".SV2,56" to ".SV2,5", which sets destination 1 to source 4 with no carriage return
    // needed, and the last line fires the salvo.
    for (const std::string& datagram :
         {unreliable(9, ".IV65535\r"), unreliable(8, ".IV1733\r"), unreliable(8, ".SV1,1\r"),
          unreliable(306, ".SV1,1" + std::string(300, ' ')),
          unreliable(600, ".SV1,1\r" + std::string(593, ' ')), unreliable(6, ".SV2,56"),
          unreliable(4, ".F1\r")})
      master->port.Inject(PANEL, datagram);
    // The panel does not know this command and answers with an error line, whereas the master
    // answers none of the lines above.
    panel->port.Inject(MASTER, unreliable(3, ".Z\r"));
    CPlatformServices::Sleep(100);

    EXPECT_EQ(master->Source(0), SC_NONE);
    EXPECT_EQ(master->Source(1), 4) << "the length ends the line";
    EXPECT_EQ(master->Source(2), 8);
    EXPECT_THAT(SentByMaster('Q'), testing::IsEmpty());
    EXPECT_THAT(panel->port.sent, testing::Contains(testing::EndsWith("Q\0\3.E\r"s)));
  });
}

}  // namespace
}  // namespace zmx::test
