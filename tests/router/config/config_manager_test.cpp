// The manager with the real router, whose thread the test stands in for, as it does for the reference's tick.
#include "router/config/config_manager.h"

#include <gtest/gtest.h>

#include "board/card_state.h"
#include "board/sram.h"
#include "kernel/timeout.h"
#include "router/cards/zmx_router.h"
#include "router/take/entry_points.h"
#include "sim/board/compact_flash.h"
#include "sim/peers/rpc_peer.h"
#include "storage/ata/media.h"
#include "tests/support/network.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

constexpr char PATH[] = "[cflash]/FrameConfig.kvml";
// Ticks from a finished load to its activation when no other controller answers. The tests expect
// this exact number, which shows that the waiting began anew.
constexpr int TICKS_WITHOUT_PEERS = 422;
// Ticks are counted from 1, so 0 cannot be a real result.
constexpr int NEVER = 0;

// The name's length goes into a second object, so "First" also sets psuBricks to 5.
std::string file_named(const std::string& name) {
  return "obj ConfigSettings() { systemName = " + name +
         " } obj RouterConfig() { psuBricks = " + std::to_string(name.size()) + " }\n";
}

class ConfigManager : public testing::Test {
 protected:
  ConfigManager() {
    StartNetwork(board_);
    board_.Run([] {
      sramInit();
      StartDisk();
      media_wait_mounted();
      configManagerInit();
    });
    // The router's own start asks for the first load, and returns once that is active.
    const auto started = board_.Spawn([this] { router_.Initialise(); });
    board_.RunFor(1s);
    Tick(TICKS_WITHOUT_PEERS);
    EXPECT_TRUE(board_.RunUntil([&] { return *started; }, 5s));
    // Nothing has been stored yet, so this name comes from the file that StartDisk provides.
    EXPECT_EQ(ActiveName(), "Studio");
  }

  void Store(std::string_view text) {
    board_.Run([&] {
      const auto file = std::make_unique<FileSysFile>();
      ASSERT_EQ(fs_create(file.get(), PATH), FS_OK);
      fs_write(file.get(), text.data(), 1, static_cast<u32>(text.size()));
      ASSERT_EQ(fs_close(file.get()), FS_OK);
    });
  }

  void Load(std::string_view text) {
    // The reload returns when the manager has dealt with the request, so the loaded record can be
    // read straight after Load.
    Store(text);
    board_.Run(configManagerReload);
  }

  void Tick(int count) {
    board_.Run([&] {
      while (count-- > 0) manager_.Tick();
    });
  }

  // The tick on which the router changes records.
  int TicksToActivation() {
    int activated = NEVER;
    board_.Run([&] {
      // The router swaps between two records, so a change of address shows the activation,
      // whatever the contents are.
      const CZMXFrameConfig* before = &router_.GetActiveConfig();
      for (int tick = 1; tick < 2 * TICKS_WITHOUT_PEERS && activated == NEVER; ++tick) {
        manager_.Tick();
        // Stands in for the router's thread. Tick alone does not do this, which lets a test stop
        // between the manager's decision and the router's look.
        router_.CheckNewConfig();
        if (&router_.GetActiveConfig() != before) activated = tick;
      }
    });
    return activated;
  }

  std::string_view ActiveName() const { return router_.GetActiveConfig().systemName.view(); }

  // Another controller says which configuration it runs.
  void PeerRuns(u16 checksum) {
    constexpr u32 CONFIG_INFO2 = 83, ACTIVE_VALID = 1;
    sim::RpcPeer(board_.host(202, sim::BETWEEN_CONTROLLERS))
        .Call({sim::controller_address(Slot::TOP, sim::BETWEEN_CONTROLLERS), CONFIG_RPC_PORT}, CONFIG_INFO2,
              {1, 0, checksum, 0, ACTIVE_VALID, 2, 0, 0, 0, 0, 9, 1});
    // Lets the call arrive before the next tick judges the answers.
    board_.RunFor(100ms);
  }

  Board board_;
  CZMXConfigManager& manager_ = CZMXConfigManager::GetInstance();
  CZMXRouter& router_ = *get_router_object();
};

TEST_F(ConfigManager, ActivatesAGoodFileWhenNobodyAnswersAndRetiresTheOldOne) {
  for (const char* name : {"First", "Second"}) {
    Load(file_named(name));
    EXPECT_EQ(TicksToActivation(), TICKS_WITHOUT_PEERS);
    EXPECT_EQ(ActiveName(), name);
    EXPECT_TRUE(router_.GetActiveConfig().IsValid());
    // The record that was replaced must be invalid again once the new one is active.
    EXPECT_FALSE(router_.GetInactiveConfig().IsValid());
  }
  EXPECT_EQ(TicksToActivation(), NEVER);

  // An empty file counts as good: it is activated, and the name falls back to a default.
  Load("");
  EXPECT_EQ(TicksToActivation(), TICKS_WITHOUT_PEERS);
  EXPECT_EQ(ActiveName(), "No name");
}

TEST_F(ConfigManager, ANewLoadWithdrawsTheOneBeforeAtAnyStage) {
  // While the peers are being asked, and when the router has been told but has not yet looked.
  for (const int ticks : {100, TICKS_WITHOUT_PEERS}) {
    // A copy, because ActiveName returns a view into a record that later loads may fill again.
    const std::string active(ActiveName());
    Load(file_named("Withdrawn"));
    Tick(ticks);
    // The extra semicolon spoils the file. It is not activated itself, yet it still withdraws the
    // load before it.
    Load(file_named("Broken") + ";");
    EXPECT_EQ(TicksToActivation(), NEVER) << ticks;
    EXPECT_EQ(ActiveName(), active);

    Load(file_named("Withdrawn"));
    Tick(ticks);
    Load(file_named("Good" + std::to_string(ticks)));
    // A full wait shows that the new file did not inherit the ticks spent on the withdrawn one,
    // and the check after it that the withdrawn one does not follow later.
    EXPECT_EQ(TicksToActivation(), TICKS_WITHOUT_PEERS) << ticks;
    EXPECT_EQ(TicksToActivation(), NEVER) << ticks;
    EXPECT_EQ(ActiveName(), "Good" + std::to_string(ticks));
  }
}

TEST_F(ConfigManager, ADecisionOrAnActivationThatALoadOvertakesDoesNotCountForTheNewFile) {
  // More urgent than the manager, so that it finds the request beside the other event.
  constexpr int URGENT = 10;
  Load(file_named("First"));
  Tick(TICKS_WITHOUT_PEERS - 1);
  // The last missing tick and the reload reach the manager together. The decision that this tick
  // completes belongs to the old load, so the wait has to start again.
  board_.Run([&] { manager_.Tick(), configManagerReload(); }, 60s, URGENT);
  EXPECT_EQ(TicksToActivation(), TICKS_WITHOUT_PEERS);

  Load(file_named("Second"));
  // Only stored, not loaded: "Second" is still the pending record, and the reload below is what
  // picks up "Third".
  Store(file_named("Third"));
  Tick(TICKS_WITHOUT_PEERS);
  board_.Run([&] { router_.CheckNewConfig(), configManagerReload(); }, 60s, URGENT);
  EXPECT_EQ(ActiveName(), "Second");
  EXPECT_EQ(TicksToActivation(), TICKS_WITHOUT_PEERS);
  EXPECT_EQ(ActiveName(), "Third");
  // Retiring the old record after the activation of "Second" must not hit the record that "Third"
  // was read into.
  EXPECT_TRUE(router_.GetActiveConfig().IsValid());
}

TEST_F(ConfigManager, WaitsWhileAPeerDisagreesAndGoesAheadWhenItAgrees) {
  constexpr int TICKS_TO_JUDGEMENT = 49;
  Load(file_named("First"));
  const u16 checksum = router_.GetInactiveConfig().GetChecksum();
  Tick(1);
  // Twelve rounds of 49 ticks are 588, more than the 422 after which silence would have led to
  // activation. A peer that disagrees therefore holds it back.
  for (int round = 0; round < 12; ++round) {
    PeerRuns(checksum ^ 1);
    Tick(TICKS_TO_JUDGEMENT);
  }
  // The same number of ticks after an agreeing answer is enough. Had the activation been pending
  // already, the count would be 1.
  PeerRuns(checksum);
  EXPECT_EQ(TicksToActivation(), TICKS_TO_JUDGEMENT);
}

TEST_F(ConfigManager, AFileThatIsMissingOrCannotBeReadToItsEndIsNotActivated) {
  // The settings at the start are complete and valid, and the padding moves the marker to a later
  // sector. What was read before the error must not be activated.
  Store(file_named("Half") + std::string(20000, '\n') + "# unreadable\n");
  const std::string_view card = text_of(board_.top().memories().compact_flash.bytes());
  // The marker's offset in the raw card image, divided by the sector size of 512, gives the sector
  // to spoil. The file has to be stored by then.
  board_.top().compact_flash().SetBadSector(static_cast<u32>(card.find("# unreadable") / 512));
  board_.Run(configManagerReload);
  EXPECT_EQ(TicksToActivation(), NEVER);

  board_.Run([] {
    fs_remove(PATH);
    configManagerReload();
  });
  EXPECT_TRUE(board_.console().WaitFor("ConfigParser:File [cflash]/FrameConfig.kvml not found\n"));
  EXPECT_EQ(TicksToActivation(), NEVER);
}

TEST(ConfigReload, WaitsForTheManagerButNotInUpgradeMode) {
  Board board;
  // No manager was started here, so the call has nobody to answer it and still waits after a
  // second. In upgrade mode it returns without one, or the Run below would not finish.
  const auto returned = board.Spawn(configManagerReload);
  board.RunFor(1s);
  EXPECT_FALSE(*returned);
  board.Run([] {
    upgrade_mode = true;
    configManagerReload();
  });
}

}  // namespace
}  // namespace zmx::test
