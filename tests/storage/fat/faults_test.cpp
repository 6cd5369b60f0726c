// Power cuts, failing sectors and damaged volumes.

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>

#include "base/bytes.h"
#include "storage/fat/layout.h"
#include "tests/support/files.h"

namespace zmx::test {
namespace {

constexpr size_t SECTOR = 512;

// Made outside the jobs, because one that loses its power frees nothing.
const std::string BYSTANDER = noise(1500, 1);
// One byte more than eight sectors, so the last sector is partly filled.
const std::string UPLOAD = noise(8 * SECTOR + 1, 2);

FatLayout layout_of(const CardImage& card) {
  return parse_boot_sector(card.bytes().first<SECTOR>(), card.bytes().size()).value();
}

// Only the lower half of the cluster number, which is all there is on the FAT16 card that it is
// used for.
u32 first_cluster_of(const CardImage& card, std::string_view name) {
  return load_le16(&card.EntryNamed(name)[26]);
}

// The start of a card, which is all that these tests change.
class Snapshot {
 public:
  // Copies the first megabyte, so the card must be at least that large and outlive the snapshot.
  // What a test changes further up is not undone by Restore.
  explicit Snapshot(const CardImage& card)
      : card_(card), bytes_(card.bytes().begin(), card.bytes().begin() + (1 << 20)) {}
  void Restore() const { std::ranges::copy(bytes_, card_.bytes().begin()); }

 private:
  const CardImage& card_;
  sim::Bytes bytes_;
};

// The whole upload is written as one item, so a result of 1 means that every byte was taken, and a
// partial write counts as a failure.
bool upload(const char* path) {
  FileSysFile file;
  return fs_create(&file, path) == FS_OK &&
         fs_write(&file, UPLOAD.data(), static_cast<u32>(UPLOAD.size()), 1) == 1 && fs_close(&file) == FS_OK;
}

// The name ends up in the name of the test, so it must be unique and made of letters and digits.
struct Operation {
  const char* name;
  bool (*run)();
};

constexpr Operation OPERATIONS[] = {
    {"Create", [] { return upload("[cflash]/DIR/a name that needs a new cluster"); }},
    {"Grow", [] { return upload("[cflash]/small victim"); }},
    {"Shrink", [] { return upload("[cflash]/large victim"); }},
    {"Mkdir", [] { return fs_mkdir("[cflash]/DIR/a name that needs a new cluster") == FS_OK; }},
    {"Remove", [] { return fs_remove("[cflash]/large victim") == FS_OK; }},
};

// DIR has one free slot, and a new chain soon crosses from one sector of the FAT into the next (but on
// FAT12).
class Interrupted : public testing::TestWithParam<std::tuple<CardKind, Operation>> {
 protected:
  Interrupted() {
    // A name of 140 characters needs 11 long entries and a short one. With ".", ".." and KEPT that
    // makes 15 of the 16 slots in a sector, while the 31 characters of the new name need four.
    const std::string long_name = "'::/DIR/" + std::string(140, 'n') + "'";
    card.Tool("mmd", "::/DIR " + long_name);
    card.Write("/DIR/KEPT", BYSTANDER);
    card.Write("/small victim", "small");
    // With one cluster per sector this brings the clusters in use to about 250, close to entry
    // 256, where a new FAT sector begins on FAT16 and FAT32.
    card.Write("/large victim", noise(240 * SECTOR));
    card.Write("/KEPT", BYSTANDER);
  }

  // Clusters may be lost and names orphaned. But whatever is written next must get clusters of its own.
  void ExpectNoHarm(FileBoard& board) const {
    // The restart drops what the board remembers, so the checks see only what reached the card.
    board.Restart();
    board.Run([] {
      EXPECT_TRUE(read_file("[cflash]/KEPT") == BYSTANDER);
      EXPECT_TRUE(read_file("[cflash]/DIR/KEPT") == BYSTANDER);
      EXPECT_TRUE(upload("[cflash]/next"));
    });
    // Every line of the report must match one of these as a whole, and any other complaint fails
    // the test. The empty alternative at the end lets blank lines pass.
    static const std::regex TOLERATED(
        "fsck.fat .*|.*clusters|/.*|Leaving filesystem unchanged.|Reclaimed .*|FATs differ but .*|"
        " *Using first FAT.|.*cluster chain length is > .*| *Truncating file to .*|Orphaned long file name "
        ".*|"
        " *Auto-deleting.|Free cluster summary uninitialized.*|");
    std::istringstream report(card.Check());
    for (std::string line; std::getline(report, line);)
      EXPECT_TRUE(std::regex_match(line, TOLERATED)) << report.str();
  }

  const CardImage card{std::get<CardKind>(GetParam())};
  const Operation operation = std::get<Operation>(GetParam());
};

INSTANTIATE_TEST_SUITE_P(Operations, Interrupted,
                         testing::Combine(testing::Values(FAT12_CARD, FAT16_CARD, FAT32_CARD),
                                          testing::ValuesIn(OPERATIONS)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + std::get<1>(row.param).name;
                         });

// The power is cut after 0 writes, then after 1, and so on, until the operation finishes before
// the cut. The count at that point is the number of writes it needs.
TEST_P(Interrupted, APowerCutAtAnyWriteHarmsNothingElse) {
  const Snapshot before(card);
  FileBoard board(&card);
  unsigned writes = 0;
  for (; !HasFailure(); ++writes) {
    SCOPED_TRACE(writes);
    board.disk().CutPowerAfterWrites(writes);
    if (board.TryRun([&] { EXPECT_TRUE(operation.run()); })) break;
    ExpectNoHarm(board);
    // The card is put back before the restart, since the board would otherwise start the next
    // round from the damaged state.
    before.Restore();
    board.Restart();
  }
  EXPECT_GE(writes, 3u);
  EXPECT_EQ(card.Check(), "");
}

TEST_P(Interrupted, AFailureOfAnyWriteIsReported) {
  const Snapshot before(card);
  FileBoard board(&card);
  board.Run([&] { ASSERT_TRUE(operation.run()); });
  // One undisturbed run gives the number of writes, and each of them is then made the first to
  // fail.
  const auto total = static_cast<unsigned>(board.disk().sectors_written());
  for (unsigned writes = 0; writes < total && !HasFailure(); ++writes) {
    SCOPED_TRACE(writes);
    before.Restore();
    board.Restart();
    board.disk().FailAfterWrites(writes);
    board.Run([&] { EXPECT_FALSE(operation.run()); });
    ExpectNoHarm(board);
  }
}

class Damaged : public testing::Test {
 protected:
  Damaged() {
    card.Tool("mmd", "::/DIR");
    card.Write("/DIR/INNER", BYSTANDER);
    card.Write("/FILE", UPLOAD);
  }

  // A FAT16 entry has two bytes. Only the first FAT is changed.
  void SetFatEntry(u32 cluster, u16 value) {
    store_le16(&card.bytes()[layout.first_fat_sector * SECTOR + cluster * 2], value);
  }

  const CardImage card{FAT16_CARD};
  const FatLayout layout = layout_of(card);
};

TEST_F(Damaged, ABadSectorFailsOnlyWhatNeedsIt) {
  FileBoard board(&card);
  // The third cluster of the file, so two good sectors come before it.
  board.disk().SetBadSector(layout.SectorOf(first_cluster_of(card, "FILE       ") + 2));
  board.Run([] {
    EXPECT_FALSE(read_file("[cflash]/FILE"));
    EXPECT_FALSE(read_file("[cflash]/FILE", 100));
    EXPECT_TRUE(read_file("[cflash]/DIR/INNER") == BYSTANDER);
    EXPECT_FALSE(write_file("[cflash]/FILE", BYSTANDER, 100));
    // The failed write keeps the two sectors that went in before the bad one, 1024 of the 1500
    // bytes.
    EXPECT_TRUE(read_file("[cflash]/FILE") == BYSTANDER.substr(0, 2 * SECTOR));
  });

  board.disk().SetBadSector(layout.SectorOf(first_cluster_of(card, "DIR        ")));
  board.Run([] {
    FileSysFile directory;
    FileSysDirEntry entry;
    ASSERT_EQ(fs_opendir(&directory, "[cflash]/DIR/"), FS_OK);
    EXPECT_EQ(fs_readdir(&directory, &entry), FS_FAILED);
    // Tells a failed listing from one that has reached its end. Without the difference, fs_rmdir
    // could take an unreadable directory for an empty one.
    EXPECT_TRUE(fs_listing_failed(&directory));
    EXPECT_EQ(fs_rmdir("[cflash]/DIR"), FS_FAILED);
    EXPECT_EQ(fs_stat("[cflash]/DIR/INNER", &entry), FS_FAILED);
  });
  EXPECT_EQ(card.Check(), "");
}

TEST_F(Damaged, AWindowOfTheFatThatDidNotLoadIsNeverUsed) {
  card.Write("/FILLER", std::string(16400 * SECTOR, 'f'));  // Into the second window.
  FileBoard board(&card);
  // A FAT sector holds 256 entries, so the filler reaches past cluster 16384, where sector 64
  // begins. The next free entries lie in that sector, not in the bad one, but the window is loaded
  // as a whole and the upload has to fail.
  board.disk().SetBadSector(layout.first_fat_sector + 70);
  board.Run([] {
    EXPECT_FALSE(upload("[cflash]/new"));
    EXPECT_TRUE(read_file("[cflash]/FILE") == UPLOAD);
  });
  board.disk().Heal();
  // No restart in between: the failed load must not be remembered as a loaded window, nor as a
  // lasting error.
  board.Run([] { EXPECT_TRUE(upload("[cflash]/new")); });
  EXPECT_EQ(card.Check(), "");
}

TEST_F(Damaged, ABrokenOrLoopedChainFailsAndCanBeRemoved) {
  const u32 first = first_cluster_of(card, "FILE       ");
  const Snapshot before(card);
  FileBoard board(&card);
  // A free entry, a reserved number, the mark of a bad cluster, the first number past the end
  // (valid ones run from 2 to the count + 1), a loop to the start, and a cluster that follows
  // itself.
  for (const u32 next : {0u, 1u, 0xFFF7u, layout.cluster_count + 2, first, first + 3}) {
    SCOPED_TRACE(next);
    before.Restore();
    // The upload has nine clusters, so the chain goes wrong after the fourth, well before its end.
    SetFatEntry(first + 3, static_cast<u16>(next));
    board.Restart();
    board.Run([] {
      EXPECT_FALSE(read_file("[cflash]/FILE"));
      EXPECT_FALSE(upload("[cflash]/FILE"));
      EXPECT_EQ(fs_remove("[cflash]/FILE"), FS_OK);
      EXPECT_TRUE(upload("[cflash]/FILE") && read_file("[cflash]/FILE") == UPLOAD);
    });
  }
}

TEST_F(Damaged, ALoopedDirectoryEnds) {
  const u32 cluster = first_cluster_of(card, "DIR        ");
  // No byte is 0, so no entry ends the directory, and the chain leads back to the same cluster.
  std::ranges::fill(card.bytes().subspan(layout.SectorOf(cluster) * SECTOR, SECTOR), 'A');
  SetFatEntry(cluster, static_cast<u16>(cluster));
  FileBoard board(&card);
  const sim::u64 before = board.disk().sectors_read();
  board.Run([] { EXPECT_FALSE(read_file("[cflash]/DIR/absent")); });
  // A FAT directory has at most 65536 entries of 32 bytes, which are 4096 sectors. The search may
  // go that far, plus a little for finding DIR.
  EXPECT_LT(board.disk().sectors_read() - before, 4200u);
}

TEST_F(Damaged, NoEntryButTheParentLeadsToTheRoot) {
  for (const char* name : {"FILE       ", "DIR        "}) {
    // The same number that the ".." of a directory may carry for the root. In an ordinary entry it
    // must not open the root as a file or list it as DIR.
    store_le16(&card.EntryNamed(name)[20], 0xFFFF);
    store_le16(&card.EntryNamed(name)[26], 0xFFFF);
  }
  FileBoard board(&card);
  board.Run([] {
    EXPECT_FALSE(read_file("[cflash]/FILE"));
    EXPECT_FALSE(upload("[cflash]/FILE"));
    EXPECT_EQ(list_names("[cflash]/DIR/"), Names{});
    EXPECT_EQ(list_names("[cflash]/"), (Names{"DIR", "FILE"}));
  });
}

// The fixture fails the test on a panic or a job that does not end, and the sanitizers on a stray access.
TEST_F(Damaged, RandomDamageNeverStopsTheCard) {
  card.Write("/DIR/a file with a name in three parts", "x");
  const Snapshot before(card);
  const size_t targets[] = {0, layout.first_fat_sector, layout.first_root_sector, layout.first_data_sector};
  // Seeded with the default, so every run does the same damage and a failure can be repeated.
  std::minstd_rand random;
  FileBoard board(&card);
  int mounted = 0;
  for (int round = 0; round < 60; ++round) {
    before.Restore();
    for (int hit = 0; hit < 10; ++hit) {
      const size_t sector = targets[random() % std::size(targets)];
      // In the boot sector and the FAT the first 48 bytes are hit, in the root and the data area
      // the first 224, which are seven directory entries.
      card.bytes()[sector * SECTOR + random() % (sector <= layout.first_fat_sector ? 48 : 224)] =
          random() & 0xFF;
    }
    board.Restart();
    board.Run([&] {
      mounted += card_is_mounted();
      for (const std::string directory : {"[cflash]/", "[cflash]/DIR/"}) {
        const Names names = list_names(directory);
        // Damaged entries can bear the same name, and the set reads each name once.
        for (const std::string& name : std::set(names.begin(), names.end())) read_file(directory + name);
      }
      // Results are ignored, since on a damaged volume either outcome is fair as long as the call
      // returns.
      for (const Operation& operation : OPERATIONS) operation.run();
      upload("[cflash]/FILE");
      fs_remove("[cflash]/DIR/INNER");
    });
  }
  // If hardly any round mounted, the calls above would fail early and the test would show little.
  EXPECT_GT(mounted, 20);
}

}  // namespace
}  // namespace zmx::test
