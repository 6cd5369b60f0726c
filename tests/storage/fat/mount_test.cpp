// What mounts and what does not, and the volumes that the firmware formats.

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "storage/ata/media.h"
#include "storage/fat/format.h"
#include "tests/support/files.h"

namespace zmx::test {
namespace {

constexpr size_t SECTOR = 512;

// Writes a value of up to four bytes with the low byte first, as FAT stores its numbers. The width
// must not exceed 4, the size of the value, and a width of 0 changes nothing.
struct Patch {
  size_t offset;
  size_t width;
  u32 value;

  void ApplyTo(std::span<u8> bytes) const {
    for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<u8>(value >> 8 * i);
  }
};

// The patch goes into a copy of the sector, so many cases can share one card.
std::optional<FatLayout> parse_patched(const CardImage& card, const Patch& patch) {
  std::array<u8, SECTOR> sector;
  std::ranges::copy(card.bytes().first<SECTOR>(), sector.begin());
  patch.ApplyTo(sector);
  return parse_boot_sector(sector, card.bytes().size());
}

TEST(BootSector, IsRefusedUnlessTheBuffersCanServeIt) {
  const CardImage fat16(FAT16_CARD);
  const CardImage fat32(FAT32_CARD);
  // Both cards must pass unpatched, or the refusals below would prove nothing.
  ASSERT_TRUE(parse_patched(fat16, {}) && parse_patched(fat32, {}));
  // Each case spoils one field of a good boot sector. The wrapping one relies on 32 bits: two FATs
  // of 0x80000001 sectors add up to 2, which would look harmless if the product were not checked.
  const struct {
    const char* fault;
    const CardImage& card;
    Patch patch;
  } cases[] = {
      {"no sector size", fat16, {11, 2, 0}},
      {"small sectors", fat16, {11, 2, 256}},
      {"odd sectors", fat16, {11, 2, 511}},
      {"no cluster size", fat16, {13, 1, 0}},
      {"odd clusters", fat16, {13, 1, 3}},
      {"64 KB clusters", fat16, {13, 1, 128}},
      {"no reserved sector", fat16, {14, 2, 0}},
      {"no data area", fat16, {14, 2, 0xFFFF}},
      {"no FAT", fat16, {16, 1, 0}},
      {"no root region", fat16, {17, 2, 0}},
      {"larger than the medium", fat16, {19, 2, 40961}},
      {"FATs that wrap around", fat32, {36, 4, 0x80000001}},
      {"FAT32 with a root region", fat32, {17, 2, 16}},
      {"FAT32 with too few clusters", fat32, {32, 4, 60000}},
      {"root cluster 0", fat32, {44, 4, 0}},
      {"root cluster past the end", fat32, {44, 4, 70000}},
  };
  for (const auto& [fault, card, patch] : cases) EXPECT_FALSE(parse_patched(card, patch)) << fault;

  const std::optional<FatLayout> short_fat = parse_patched(fat16, {22, 2, 100});
  ASSERT_TRUE(short_fat);
  // 100 sectors of 256 entries, less the two reserved ones, give 25598 clusters. A FAT that is too
  // short for the data area limits the volume but does not make it invalid.
  EXPECT_EQ(short_fat->cluster_count, 100 * 256 - 2);
}

TEST(Mount, SaysWhyItFails) {
  const struct {
    Patch patch;
    const char* message;
  } cases[] = {
      {{510, 2, 0}, "invalid master boot record\n"},
      {{11, 2, 8192}, "no valid partition\nBPB_BytsPerSec 8192 too large\n"},
      {{13, 1, 0}, "invalid boot parameter block\n"},
  };
  for (const auto& [patch, message] : cases) {
    const CardImage card(FAT12_CARD);
    // Patched before the board exists, because the board mounts the card as it starts.
    patch.ApplyTo(card.bytes());
    FileBoard board(&card);
    EXPECT_TRUE(board.console().Contains(message)) << message;
    board.Run([] { EXPECT_EQ(fs_mkdir("[cflash]/a"), FS_NO_MOUNT); });
  }
}

TEST(Mount, FollowsOnlyFatPartitionsThatLieOnTheMedium) {
  const CardImage volume(FAT12_CARD);
  volume.Write("/hello", "there");
  const CardImage card({"Blank", 2048, nullptr});
  // The volume moves to sector 63, as behind a partition table, and sector 0 gets only the
  // signature and the entry written below.
  std::ranges::copy(volume.bytes(), card.bytes().begin() + 63 * SECTOR);
  Patch{510, 2, 0xAA55}.ApplyTo(card.bytes());
  FileBoard board(&card);

  // The card has 4096 sectors, so a start of 4096 is the first one past its end, and ~0u would
  // wrap around if a length were added in 32 bits. Type 0x0C is refused although the volume at 63
  // is good.
  const struct {
    u32 type, start;
    bool mounts;
  } cases[] = {
      {0x01, 63, true}, {0x06, 63, true}, {0x0C, 63, false}, {0x01, 4096, false}, {0x01, ~0u, false}};
  for (const auto& row : cases) {
    // The table begins at byte 446 with 16 bytes per entry, so the second is at 462, with its type
    // at 4, its start at 8 and its length at 12.
    Patch{462 + 4, 1, row.type}.ApplyTo(card.bytes());  // In the second entry, and longer than the medium.
    Patch{462 + 8, 4, row.start}.ApplyTo(card.bytes());
    Patch{462 + 12, 4, 1'000'000}.ApplyTo(card.bytes());
    board.Restart();
    board.Run([&] {
      EXPECT_EQ(read_file("[cflash]/hello") == "there", row.mounts) << row.type << " " << row.start;
    });
  }
}

TEST(Format, ChoosesTheLayoutByTheSize) {
  // Several sizes come in pairs on both sides of a limit: one sector more than 24576 doubles the
  // clusters, and one more than 4194304, which is 2 GB, turns to FAT32, where no root region
  // exists.
  const struct {
    u32 size;
    FatType type;
    u32 sectors_per_cluster, root_entries;
  } cases[] = {
      {8401, FatType::FAT16, 2, 512},       {24576, FatType::FAT16, 2, 512},
      {24577, FatType::FAT16, 4, 512},      {65535, FatType::FAT16, 8, 512},
      {500'000, FatType::FAT16, 64, 2048},  {1'000'000, FatType::FAT16, 64, 4096},
      {4194304, FatType::FAT16, 64, 16384}, {4194305, FatType::FAT32, 64, 0},
  };
  for (const auto& [size, type, sectors_per_cluster, root_entries] : cases) {
    const FatLayout layout = fat_plan_format(size).value();
    EXPECT_EQ(std::tuple(layout.type, layout.sectors_per_cluster, layout.root_entry_count),
              std::tuple(type, sectors_per_cluster, root_entries))
        << size;
  }
}

TEST(Format, EveryFatHoldsItsClustersAndIsOfTheTypeThatTheyImply) {
  // Every size up to 100,000 sectors, then every 31st to keep the run short.
  for (u32 size = 8401; size < 9'000'000; size += size < 100'000 ? 1 : 31) {
    const FatLayout layout = fat_plan_format(size).value();
    const bool fat32 = layout.type == FatType::FAT32;
    const u32 clusters = (size - layout.first_data_sector) / layout.sectors_per_cluster;
    // Entries per FAT sector are 128 of four bytes or 256 of two, and the first two entries belong
    // to no cluster.
    ASSERT_GE(layout.fat_size * (fat32 ? 128 : 256), clusters + 2) << size;
    // Whoever mounts the volume tells its type from the number of clusters alone: FAT16 from 4085
    // and FAT32 from 65525. A plan on the wrong side would be read with the wrong width of entry.
    ASSERT_TRUE(clusters >= 4085 && (clusters >= 65525) == fat32) << size;
  }
}

TEST(Format, MakesAnUnmountableCardUsableForEveryone) {
  for (const size_t megabytes : {5, 32, 2100}) {
    SCOPED_TRACE(megabytes);
    const CardImage card({"Blank", megabytes << 10, nullptr});
    std::ranges::fill(card.bytes().first(2 << 20), 'x');
    FileBoard board(&card);
    // This job waits before there is a volume, so it can end only if formatting also mounts the
    // card and wakes those who wait.
    const auto start_up_goes_on = board.Spawn([] { media_wait_mounted(); });
    const std::string contents = noise(100'000);
    board.Run([&] {
      // The slot and the volume both name the card, and the smallest size tries the slot.
      EXPECT_EQ(fs_format(megabytes == 5 ? "[ata1]" : "[cflash]"), FS_OK);
      EXPECT_EQ(list_names("[cflash]/"), Names{});
      EXPECT_EQ(fs_mkdir("[cflash]/Studio B"), FS_OK);
      EXPECT_TRUE(write_file("[cflash]/Studio B/FrameConfig.kvml", contents));
    });
    EXPECT_TRUE(*start_up_goes_on);
    EXPECT_EQ(board.console().Contains("Disk too large to be FAT16, formatting as FAT32"), megabytes > 2048);
    // The type byte of the first partition, 446 + 4. It is the same for all three sizes.
    EXPECT_EQ(card.bytes()[450], 0x04);
    EXPECT_EQ(card.Check(), "");
    EXPECT_TRUE(card.Read("/Studio B/FrameConfig.kvml") == contents);
  }
}

TEST(Format, LeavesAloneWhatItCannotFormat) {
  const CardImage card(FAT12_CARD);
  card.Write("/kept", "yes");
  FileBoard board(&card);
  board.Run([] {
    for (const char* path : {"[cflash]", "[boot]", "[ata0]", "[other]", "cflash"})
      EXPECT_NE(fs_format(path), FS_OK) << path;
    EXPECT_EQ(read_file("[cflash]/kept"), "yes");
  });
  // Not one sector may be written, so the path has to be refused before formatting begins.
  EXPECT_EQ(board.disk().sectors_written(), 0u);
}

TEST(Format, FailsWithoutACard) {
  FileBoard board(nullptr);
  board.Run([] { EXPECT_NE(fs_format("[cflash]"), FS_OK); });
}

TEST(Format, NeverLeavesAHalfMadeVolumeMounted) {
  const CardImage card({"Small", 5 << 10, "-F 16 -s 1"});
  card.Write("/old", "old");
  const sim::Bytes before(card.bytes().begin(), card.bytes().begin() + (128 << 10));
  FileBoard board(&card);
  // Starts at 1, because without a single write the old volume would still be whole.
  unsigned writes = 1;
  for (;; ++writes) {
    board.disk().FailAfterWrites(writes);
    int result = FS_OK;
    board.Run([&] { result = fs_format("[cflash]"); });
    // Healed before the mount is looked at, so that a volume found unmounted is not just one that
    // cannot be reached.
    board.disk().Heal();
    if (result == FS_OK) break;
    board.Run([&] { EXPECT_FALSE(card_is_mounted()) << writes; });
    // Puts the old volume back for the next round, so that each attempt overwrites the same thing.
    std::ranges::copy(before, card.bytes().begin());
  }
  // Shows that the loop really stopped the formatting at many different points.
  EXPECT_GT(writes, 50u);
  EXPECT_EQ(card.Check(), "");
}

}  // namespace
}  // namespace zmx::test
