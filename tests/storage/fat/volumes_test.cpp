// The firmware and other systems take turns on one card.

#include <gtest/gtest.h>

#include <map>

#include "tests/support/files.h"

namespace zmx::test {
namespace {

// Each test gets a fresh image of each card kind.
class Volume : public testing::TestWithParam<CardKind> {
 protected:
  // Free space holds what would pass for directory entries, as on a card that has been used.
  Volume() {
    // Deleting the file frees its clusters without wiping them. A new directory whose cluster was
    // not cleared would therefore list entries made of A's.
    card.Write("/litter", std::string(600'000, 'A'));
    card.Tool("mdel", "::/litter");
  }

  const CardImage card{GetParam()};
};

// LargeClusters has 64 sectors to a cluster, and its label occupies a root directory entry that
// listings must leave out. LargeSectors has sectors of 4096 bytes, so code that takes 512 for
// granted fails there.
INSTANTIATE_TEST_SUITE_P(Types, Volume,
                         testing::Values(FAT12_CARD, FAT16_CARD, FAT32_CARD,
                                         CardKind{"LargeClusters", 200 << 10, "-F 16 -s 64 -n LABEL"},
                                         CardKind{"LargeSectors", 40 << 10, "-F 16 -S 4096 -s 2"}),
                         [](const auto& kind) { return kind.param.name; });

TEST_P(Volume, ReadsWhatAnotherSystemWrote) {
  const std::string contents = noise(70'001);
  card.Tool("mmd", "'::/Master Control'");
  card.Write("/Master Control/FrameConfig.kvml", contents);
  card.Write("/bare.txt", "");
  FileBoard board(&card);
  board.Run([&] {
    // "bare.txt" comes back in capitals, as its 8.3 name is stored, while the names beside it keep
    // their case.
    EXPECT_EQ(list_names("[cflash]/"), (Names{"Master Control", "BARE.TXT"}));
    EXPECT_EQ(list_names("[cflash]/master control/"), (Names{".", "..", "FrameConfig.kvml"}));
    // 333 bytes never line up with sectors for long, and 100'000 asks for more than the file's
    // 70'001, so that read has to end short.
    for (const size_t chunk : {333, 32768, 100'000})
      EXPECT_TRUE(read_file("[cflash]/Master Control/frameconfig.KVML", chunk) == contents) << chunk;
    EXPECT_EQ(read_file("[cflash]/Master Control/./../bare.txt"), "");
  });
  // Mounting, listing and reading must not write at all, not even an access date.
  EXPECT_EQ(board.disk().sectors_written(), 0u);
}

// The map keeps the latest contents put at each path. They are compared twice, through the
// firmware and then through the card's own tools, since the firmware might read its own mistakes
// back without noticing.
TEST_P(Volume, OtherSystemsReadWhatTheFirmwareWrote) {
  std::map<std::string, std::string> files;
  FileBoard board(&card);
  board.Run([&] {
    const auto put = [&](const std::string& path, size_t size, size_t chunk = 32768) {
      // The seed follows the size, so a file put again at another size gets different noise, and
      // bytes left from the first version show up.
      files[path] = noise(size, static_cast<unsigned>(size + 1));
      EXPECT_TRUE(write_file("[cflash]" + path, files[path], chunk)) << path;
    };
    for (const char* path : {"[cflash]/Outside Broadcast", "[cflash]/Outside Broadcast/van", "[cflash]/gone"})
      EXPECT_EQ(fs_mkdir(path), FS_OK) << path;
    put("/grows.bin", 1000);
    put("/shrinks.bin", 100'000);
    put("/emptied.bin", 40'000);
    // 255 characters are the most that a long name can have. At 13 to an entry they take 20
    // entries.
    put("/Outside Broadcast/van/" + std::string(255, 'n'), 1);
    // All twelve names come down to the same basis, CAMERA_P with KVM, so each needs a numeric
    // tail of its own. With two long-name entries and a short one apiece they take 36 entries, or
    // 1152 bytes of directory. The first file has size 0.
    for (int i = 0; i < 12; ++i)
      put("/Outside Broadcast/camera+position " + std::to_string(i) + ".kvml", 512 * i);
    // The three files are now written again at other sizes: one grows in pieces that do not fit
    // sectors, one has to give back most of its clusters, and one has to give back all of them.
    put("/grows.bin", 300'000, 1460);
    put("/shrinks.bin", 10);
    put("/emptied.bin", 0);
    // The directory can be removed once the file in it is gone, and the check below would report
    // clusters that either of them left allocated.
    EXPECT_TRUE(write_file("[cflash]/gone/temporary file", noise(50'000)));
    EXPECT_EQ(fs_remove("[cflash]/gone/temporary file"), FS_OK);
    EXPECT_EQ(fs_rmdir("[cflash]/gone"), FS_OK);
    for (const auto& [path, contents] : files) EXPECT_TRUE(read_file("[cflash]" + path) == contents) << path;
  });
  EXPECT_EQ(card.Check(), "");
  for (const auto& [path, contents] : files) EXPECT_TRUE(card.Read(path) == contents) << path;
}

TEST_P(Volume, WritesLandWhereTheyWereSought) {
  std::string expected = noise(100'000);
  FileBoard board(&card);
  board.Run([&] {
    FileSysFile file;
    ASSERT_EQ(fs_create(&file, "[cflash]/patched"), FS_OK);
    fs_write(&file, expected.data(), 1, 100'000);
    // Order matters, as later patches cover earlier ones: the second starts two bytes before the
    // first. The last begins at 99'990 and is 40'000 long, so it overwrites ten bytes and extends
    // the file to 139'990.
    const std::pair<int, u32> patches[] = {
        {32770, 5}, {32768, 32768}, {32780, 1}, {3, 70'000}, {99'990, 40'000}};
    for (const auto& [position, size] : patches) {
      const std::string patch = noise(size, size);
      // Replacing past the end of the string takes the ten bytes that are there and appends the
      // rest, just as the file does.
      expected.replace(position, size, patch);
      fs_seek(&file, position, FS_SEEK_SET);
      // The whole patch is one item, so a complete write returns 1.
      EXPECT_EQ(fs_write(&file, patch.data(), size, 1), 1);
    }
    EXPECT_EQ(fs_close(&file), FS_OK);
  });
  EXPECT_EQ(card.Check(), "");
  EXPECT_TRUE(card.Read("/patched") == expected);
}

// The order of the steps sets up the case: "first" takes two clusters of 512 bytes, "large" takes
// all the others, and the directory then finds none. Removing "first" frees just the two clusters
// that "second" needs.
TEST(FullVolume, KeepsWhatFittedAndFindsFreedClustersAgain) {
  const CardImage card({"Tiny", 256, "-F 12 -s 1"});
  const std::string contents = noise(300'000);
  size_t fitted = 0;
  FileBoard board(&card);
  board.Run([&] {
    EXPECT_TRUE(write_file("[cflash]/first", noise(1024)));
    FileSysFile file;
    ASSERT_EQ(fs_create(&file, "[cflash]/large"), FS_OK);
    // With items of one byte, the count returned is the number of bytes that fitted.
    fitted = fs_write(&file, contents.data(), 1, 300'000);
    EXPECT_EQ(fs_close(&file), FS_OK);
    EXPECT_EQ(fs_mkdir("[cflash]/directory"), FS_FAILED);
    EXPECT_EQ(fs_remove("[cflash]/first"), FS_OK);
    EXPECT_TRUE(write_file("[cflash]/second", noise(1024)));
    // "second" is listed ahead of "large" because it takes over the directory place that "first"
    // gave up.
    EXPECT_EQ(list_names("[cflash]/"), (Names{"second", "large"}));
  });
  EXPECT_TRUE(board.console().Contains("alloc_cluster failed, no free space\n"));
  EXPECT_TRUE(board.console().Contains("no cluster for new directory\n"));
  // Without a lower bound, a write that gave up early would pass the comparison below.
  EXPECT_GT(fitted, 200'000u);
  EXPECT_TRUE(card.Read("/large") == contents.substr(0, fitted));
  EXPECT_EQ(card.Check(), "");
}

TEST(LargeFile, SpansWindowsOfTheFat) {
  const CardImage card(FAT32_CARD);
  // With one sector to a cluster, the filler takes 8100 clusters and the next file's 200 run past
  // 8192, so its chain continues in another window.
  card.Write("/filler", std::string(8100 * 512, 'f'));  // A window ends at cluster 8192.
  const std::string contents = noise(200 * 512);
  FileBoard board(&card);
  board.Run([&] {
    EXPECT_TRUE(write_file("[cflash]/across", contents));
    // Cutting the filler to five bytes frees nearly all of its long chain, which the check then
    // verifies.
    EXPECT_TRUE(write_file("[cflash]/filler", "short"));
  });
  EXPECT_EQ(card.Check(), "");
  EXPECT_TRUE(card.Read("/across") == contents);
}

}  // namespace
}  // namespace zmx::test
