// The storage steps of start-up, on the memories as the factory makes them.
#include <gtest/gtest.h>

#include "sim/board/compact_flash.h"
#include "sim/board/peripherals.h"
#include "sim/frame/card_image.h"
#include "storage/ata/media.h"
#include "storage/files/files.h"
#include "storage/settings/settings.h"
#include "tests/support/board.h"
#include "tests/support/storage.h"

namespace zmx::test {
namespace {

TEST(StorageStart, MountsBothVolumesOfAFactoryFreshController) {
  Board board(Boot::FIRMWARE);
  // Mounting the card comes last, so once this text is out the others can be looked up without
  // waiting.
  ASSERT_TRUE(board.console().WaitFor("Done mounting compact flash.", 30s));
  for (const char* text :
       {"FPGA load sucess\n", "mounted media boot in slot bf0 with BOOTFS\n",
        ("bus master: e8108000\nchannel 0: e8108010 e8108020 e8108000\nchannel 1: e8108018 e8108024 "
         "e8108008\n"),
        "65536 512 byte sectors (c/h/s = 512/4/32)\n", "mounted media cflash in slot ata1 with FAT\n"})
    EXPECT_TRUE(board.console().Contains(text)) << text;
}

TEST(StorageStart, WaitsForEverWithoutACard) {
  Board board(Boot::FIRMWARE);
  // The card has to be gone before start-up reaches the mounting step that the next line waits
  // for.
  board.top().memories().compact_flash = {};
  ASSERT_TRUE(board.console().WaitFor("Mounting compact flash disk...", 30s));
  EXPECT_TRUE(board.console().WaitFor("0 512 byte sectors"));
  // A passing run spends the whole two seconds here, since only time can show that the text does
  // not come.
  EXPECT_FALSE(board.console().WaitFor("Done mounting compact flash.", 2s));
}

TEST(StorageStart, TheServiceJumperErasesTheSettings) {
  Board board(Boot::FIRMWARE);
  board.top().peripherals().panel.FitJumper(true);
  // This text serves as the sign that start-up is past the settings. The record read below has 16
  // bytes on a factory-fresh board, as the Factory test shows, so -1 means that it was erased.
  ASSERT_TRUE(board.console().WaitFor("Initialize the Buzzer", 30s));
  board.Run([] {
    std::array<u8, 16> record;
    EXPECT_EQ(settings_read(record.data(), record.size(), PRESET_REMOTE_IP), -1);
  });
}

TEST(Factory, ProvidesTheNetworkSettingsAndTheFiles) {
  const sim::Files files = {
      {"FrameConfig.kvml", "frame"}, {"empty", ""}, {"panels/deep/A long name.kvml", "panel"}};
  Board board(one_controller({.files = files}));
  board.Run([&] {
    StartSettings();
    std::array<u8, 40> record{};
    ASSERT_EQ(settings_read(record.data(), record.size(), PRESET_NETWORK_BASE + 2), 36);
    EXPECT_EQ(sim::Bytes(&record[16], &record[24]), (sim::Bytes{10, 10, 2, 201, 255, 255, 255, 0}));
    ASSERT_EQ(settings_read(record.data(), record.size(), PRESET_REMOTE_IP), 16);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data()), "10.10.1.202");

    StartDisk();
    // Files can be opened only after the mount, which StartDisk does not wait for.
    media_wait_mounted();
    for (const auto& [name, contents] : files) {
      FileSysFile file;
      std::string read(20, '\0');
      ASSERT_EQ(fs_open(&file, ("[cflash]/" + name).c_str()), 0) << name;
      // With items of one byte the result is a byte count. Asking for 20, more than any of the
      // files holds, also shows that reading stops at the end, and at 0 for the empty file.
      read.resize(fs_read(&file, read.data(), 1, 20));
      EXPECT_EQ(read, contents);
    }
  });
}

TEST(Factory, RefusesFilesThatTheCardCannotHold) {
  // Contents as large as the card leave no room for the FAT and the directories.
  EXPECT_THROW(sim::make_card_image({{"huge", std::string(sim::COMPACT_FLASH_SIZE, 'x')}}),
               std::runtime_error);
  // FAT names are compared without regard to case, so these two would be the same file.
  EXPECT_THROW(sim::make_card_image({{"name", "1"}, {"NAME", "2"}}), std::runtime_error);
}

}  // namespace
}  // namespace zmx::test
