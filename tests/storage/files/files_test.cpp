// The file interface over the compact flash and the boot flash, and the read-only files by prefix.
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include "kernel/timeout.h"
#include "storage/files/gmon.h"
#include "storage/files/ufile.h"

namespace zmx::test {
namespace {

class Files : public testing::Test {
 protected:
  // Declared ahead of the board, which is given its address, so that it is built first and
  // destroyed last.
  const CardImage card{FAT16_CARD};
  FileBoard board{&card};
};

TEST_F(Files, BothVolumesAreMountedAndListed) {
  // As a single string, these three lines have to appear on the console directly after one
  // another. The card's lines are looked for one by one and may have others between them.
  constexpr char BOOT_VOLUME[] =
      "attached media slot \"bf0\"\n"
      "about to mount BOOTFS from \"boot\"\n"
      "mounted media boot in slot bf0 with BOOTFS\n";
  for (const char* line :
       {BOOT_VOLUME, "attached media slot \"ata0\"\n", "attached media slot \"ata1\"\n",
        "about to mount FATFS from \"cflash\"\n", "mounted media cflash in slot ata1 with FAT\n"})
    EXPECT_TRUE(board.console().Contains(line)) << line;
  board.Run([] {
    EXPECT_EQ(list_names("/"), (Names{"[boot]", "[cflash]"}));
    EXPECT_EQ(list_names(""), (Names{"[boot]", "[cflash]"}));
    // A slot name works in place of the mount name.
    EXPECT_EQ(list_names("[bf0]"), Names{"app"});
  });
}

TEST_F(Files, APathResolvesByMountNameOrSlotName) {
  board.Run([] {
    ASSERT_TRUE(write_file("[cflash]/f", "x"));
    FileSysFile file;
    // One leading slash is optional. The second open reuses a handle that is still open.
    for (const char* path : {"/[cflash]/f", "[ata1]/f"}) EXPECT_EQ(fs_open(&file, path), FS_OK) << path;
    // A mount name must be complete, bracketed and in the right case, with no more than one slash
    // before it. [ata0] is a slot that was attached, but no volume is mounted in it.
    for (const char* path :
         {"", "f", "//[cflash]/f", "[cflash/f", "[]/f", "[CFLASH]/f", "[cflas]/f", "[ata0]/f"})
      EXPECT_EQ(fs_open(&file, path), FS_NO_MOUNT) << path;
    // For an unknown mount, opening a directory gives FS_FAILED where opening a file gives
    // FS_NO_MOUNT.
    EXPECT_EQ(fs_opendir(&file, "[other]/"), FS_FAILED);
  });
}

TEST_F(Files, ReadsCountItemsAndPositionsCountBytes) {
  board.Run([] {
    ASSERT_TRUE(write_file("[cflash]/f", "0123456789a"));
    FileSysFile file;
    // Room for the twelve bytes that a read may ask for and a zero to end the text.
    char text[13] = {};
    ASSERT_EQ(fs_open(&file, "[cflash]/f"), FS_OK);
    // Three items of four bytes are wanted but the file has eleven bytes. All eleven are read, two
    // whole items are counted, and the position is 11.
    EXPECT_EQ(fs_read(&file, text, 4, 3), 2);
    EXPECT_EQ(fs_tell(&file), 11u);
    // Five back from the end is 6, and two back from there is 4. The unknown origin 7 leaves the
    // position alone, so the next read puts "45" over the first two characters of the text.
    fs_seek(&file, -5, FS_SEEK_END);
    fs_seek(&file, -2, FS_SEEK_CUR);
    fs_seek(&file, 0, 7);
    EXPECT_EQ(fs_read(&file, text, 1, 2), 2);
    EXPECT_STREQ(text, "4523456789a");
    // From a position before the start there is nothing to read, so the count is 0.
    fs_seek(&file, -1, FS_SEEK_SET);
    EXPECT_EQ(fs_read(&file, text, 1, 12), 0);
    EXPECT_EQ(fs_close(&file), FS_OK);
    EXPECT_EQ(fs_close(&file), FS_FAILED);
  });
}

// Nothing here calls fs_close. Creating the second file through the same handle has to close the
// first, and the end of the handle's life has to close the second; otherwise their contents would
// not reach the card.
TEST_F(Files, AHandleThatIsReusedOrDroppedClosesItsFile) {
  board.Run([] {
    FileSysFile file;
    for (const char* path : {"[cflash]/reused", "[cflash]/dropped"}) {
      ASSERT_EQ(fs_create(&file, path), FS_OK);
      fs_write(&file, "kept", 4, 1);
    }
  });
  EXPECT_EQ(card.Read("/reused"), "kept");
  EXPECT_EQ(card.Read("/dropped"), "kept");
}

// The writer and the directory stay open across the format, so both handles refer to a volume that
// no longer exists.
TEST_F(Files, FormattingMakesHandlesStaleAndLeavesTheBootVolumeInService) {
  board.Run([&] {
    FileSysFile writer;
    FileSysFile directory;
    FileSysDirEntry entry;
    ASSERT_EQ(fs_create(&writer, "[cflash]/f"), FS_OK);
    ASSERT_EQ(fs_write(&writer, "x", 1, 1), 1);
    ASSERT_EQ(fs_opendir(&directory, "[cflash]/"), FS_OK);

    // Formatting runs in a thread of its own, so that this one can look at the mount table while
    // the card is out of service. The first loop waits for the unmount and the second for the end
    // of the format.
    const auto formatted = board.Spawn([] { EXPECT_EQ(fs_format("[cflash]"), FS_OK); }, Board::PRIORITY + 1);
    while (card_is_mounted()) sleep_ms(1);
    EXPECT_EQ(list_names("/"), Names{"[boot]"});
    EXPECT_EQ(fs_format("[cflash]"), FS_NO_MOUNT);
    while (!*formatted) sleep_ms(1);

    // The new file has the name of the one that the writer had open. The stale handle must not
    // write into it, as the contents read at the end confirm.
    EXPECT_TRUE(write_file("[cflash]/f", "new"));
    EXPECT_EQ(fs_write(&writer, "x", 1, 1), 0);
    EXPECT_EQ(fs_seek(&writer, 0, FS_SEEK_SET), FS_FAILED);
    EXPECT_EQ(fs_tell(&writer), 0u);
    EXPECT_EQ(fs_close(&writer), FS_FAILED);
    EXPECT_EQ(fs_readdir(&directory, &entry), FS_FAILED);
  });
  EXPECT_EQ(card.Read("/f"), "new");
  EXPECT_EQ(card.Check(), "");
}

TEST_F(Files, TheProfilingOutputGoesToTheCard) {
  board.Run([] {
    // Writing fails until the output has been opened.
    EXPECT_FALSE(gmon_write("early", 5));
    // The two pieces are appended, which gives "profile".
    EXPECT_TRUE(gmon_open() && gmon_write("pro", 3) && gmon_write("file", 4) && gmon_close());
  });
  EXPECT_EQ(card.Read("/gmon.out"), "profile");
}

TEST_F(Files, ANameWithoutAPrefixIsAnEntryOfTheImageFile) {
  board.Run([] {
    ufile plain;
    ufile prefixed;
    std::array<u8, 12> start{};
    std::array<u8, 8> later{};
    // Both files are open at once in each round, so later rounds succeed only if closing gives the
    // slots back.
    for (int round = 0; round < 5; ++round) {  // More often than the boot flash has slots.
      ASSERT_EQ(ufile_open(&plain, "fpga"), 0);
      ASSERT_EQ(ufile_open(&prefixed, "bffs:fpga"), 0);
      EXPECT_EQ(ufile_read(&plain, 0, start.data(), 12), 12);
      EXPECT_EQ(ufile_read(&prefixed, 4, later.data(), 8), 8);
      // One handle read from offset 0 and the other from 4, so the last eight of the first twelve
      // bytes must agree.
      EXPECT_TRUE(std::ranges::equal(std::span(start).subspan(4), later));
      ufile_close(&plain);
      ufile_close(&prefixed);
    }
    // The prefix is case-sensitive; in capitals it is just part of a name that no entry has. The
    // failed open leaves a handle that cannot be read.
    EXPECT_EQ(ufile_open(&plain, "BFFS:fpga"), -1);
    EXPECT_EQ(ufile_read(&plain, 0, start.data(), 1), -1);
  });
}

}  // namespace
}  // namespace zmx::test
