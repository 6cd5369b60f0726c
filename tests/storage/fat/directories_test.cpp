// FAT directories and the tree: slots, labels, names of the root, and entries that must not be lost.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "kernel/time_of_day.h"
#include "tests/support/files.h"

namespace zmx::test {
namespace {

// The root has 16 slots. The label and FIRST take one each, and six lower-case names take two
// each, a long entry and a short one, which makes 14. A long entry holds 13 characters, so the 17
// of "needs three slots" need two of them plus the short one and do not fit, while "needs two"
// takes exactly the last two.
TEST(Directory, AFullRootTakesItsLastSlotAndKeepsItsLabel) {
  const CardImage card({"SmallRoot", 1440, "-F 12 -s 1 -r 16 -n STUDIO"});
  const std::string first = noise(512);  // In the cluster right behind the root.
  card.Write("/FIRST", first);
  FileBoard board(&card);
  board.Run([] {
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(write_file("[cflash]/file" + std::to_string(i), "x"));
    EXPECT_FALSE(write_file("[cflash]/needs three slots", "x"));
    EXPECT_TRUE(write_file("[cflash]/needs two", "x"));
    EXPECT_EQ(fs_mkdir("[cflash]/no room"), FS_FAILED);
    EXPECT_EQ(fs_remove("[cflash]/file2"), FS_OK);
    EXPECT_EQ(fs_remove("[cflash]/file3"), FS_OK);
    // Removing two neighbours freed four slots in a row, so the name now fits, and the listing
    // shows it in their place.
    EXPECT_TRUE(write_file("[cflash]/needs three slots", "x"));
    EXPECT_EQ(list_names("[cflash]/"),
              (Names{"FIRST", "file0", "file1", "needs three slots", "file4", "file5", "needs two"}));
  });
  EXPECT_EQ(card.Check(), "");
  // A directory write past the sixteenth slot would have landed in this file.
  EXPECT_TRUE(card.Read("/FIRST") == first);
}

// The label is an entry with the same eleven bytes as the new file's short name. It must neither
// be taken for that file nor be overwritten.
TEST(Directory, ALabelAloneInTheRootIsNotAFreeSlot) {
  const CardImage card({"Labelled", 1440, "-n STUDIO"});
  FileBoard board(&card);
  board.Run([] { EXPECT_TRUE(write_file("[cflash]/studio", "x")); });
  EXPECT_EQ(card.Check(), "");
}

TEST(Directory, GrowsWhenAnotherSystemFilledItsLastSlot) {
  const CardImage card(FAT12_CARD);
  card.Tool("mmd", "::/DIR");
  for (int i = 0; i < 14; ++i) card.Write("/DIR/F" + std::to_string(i), "");
  FileBoard board(&card);
  board.Run([] {
    // Fourteen files plus "." and ".." are 16 entries of 32 bytes, which fill the sector and leave
    // no end mark. The listing has to stop without one, and the next file needs another cluster.
    EXPECT_EQ(list_names("[cflash]/DIR/").size(), 16u);
    EXPECT_TRUE(write_file("[cflash]/DIR/one more", "x"));
  });
  EXPECT_FALSE(board.console().Contains("failed"));
  EXPECT_EQ(card.Check(), "");
  EXPECT_EQ(card.Read("/DIR/one more"), "x");
}

TEST(Directory, UnderstandsEveryWayOfNamingTheRootAsParent) {
  for (const auto& [kind, cluster] : {std::pair(FAT16_CARD, 0xFFFFFFFFu), std::pair(FAT32_CARD, 2u)}) {
    const CardImage card(kind);
    card.Tool("mmd", "::/DIR");
    card.Write("/TOP", "top");
    // Bytes 20 and 26 hold the upper and lower half of the first cluster. The span points into the
    // card itself, so the change has to be made before the board mounts it.
    const std::span<u8> parent = card.EntryNamed("..         ");
    store_le16(&parent[20], static_cast<u16>(cluster >> 16));
    store_le16(&parent[26], static_cast<u16>(cluster));
    FileBoard board(&card);
    board.Run([] { EXPECT_EQ(read_file("[cflash]/DIR/../TOP"), "top"); });
  }
}

class Tree : public testing::Test {
 protected:
  // The board works on this card through a pointer, so the card is declared first and destroyed
  // last.
  const CardImage card{FAT12_CARD};
  FileBoard board{&card};
};

TEST_F(Tree, RefusesWhatWouldLoseOrSpoilEntries) {
  board.Run([] {
    ASSERT_EQ(fs_mkdir("[cflash]/dir"), FS_OK);
    ASSERT_EQ(fs_mkdir("[cflash]/empty"), FS_OK);
    ASSERT_TRUE(write_file("[cflash]/dir/file", "x"));
  });
  // Counted after the set-up. The number must not move during the refusals, so each has to be
  // decided before anything is written.
  const sim::u64 written = board.disk().sectors_written();
  board.Run([] {
    EXPECT_EQ(fs_rmdir("[cflash]/dir"), FS_FAILED);
    EXPECT_EQ(fs_rmdir("[cflash]/dir/file"), FS_FAILED);
    EXPECT_EQ(fs_remove("[cflash]/empty"), FS_FAILED);
    // The same name as dir, because case does not count.
    EXPECT_EQ(fs_mkdir("[cflash]/DIR"), FS_FAILED);
    FileSysFile file;
    for (const char* path : {"[cflash]/empty/.", "[cflash]/empty/.."}) {
      for (const int result : {fs_remove(path), fs_rmdir(path), fs_mkdir(path), fs_create(&file, path)})
        EXPECT_EQ(result, FS_DOT_NAME) << path;
    }
    // It still leads to /dir, but through 127 times "/." it grows to 4 + 254 = 258 characters, so
    // its length alone must get it refused.
    std::string deep = "/dir";
    while (deep.size() <= 256) deep += "/.";
    for (const std::string& path : Names{"", "/", "/...", "/ ", "name", "/dir", "/dir/file/x", "/none/x",
                                         "//x", "/" + std::string(256, 'n'), deep + "/x"}) {
      EXPECT_EQ(fs_create(&file, ("[cflash]" + path).c_str()), FS_FAILED) << path;
      EXPECT_EQ(fs_mkdir(("[cflash]" + path).c_str()), FS_FAILED) << path;
    }
  });
  EXPECT_EQ(board.disk().sectors_written(), written);
}

TEST_F(Tree, EveryListedNameOpensItsOwnFile) {
  card.Write("/\u03A9mega.txt", "4");
  // The file was written behind the board's back, so the volume is mounted afresh.
  board.Restart();
  board.Run([] {
    // Each file holds its index. The empty name cannot be written, which leaves "4" to the file
    // that the card already has.
    const Names names = {"a name of 24 characters.x", "a+b.txt", "a=b.txt", "caf\xE9.txt", "",
                         "a name of 23 characters"};
    for (size_t i = 0; i < names.size(); ++i) write_file("[cflash]/" + names[i], std::to_string(i));
    std::string contents;
    for (const std::string& name : list_names("[cflash]/"))
      contents += read_file("[cflash]/" + name).value_or("?");
    // In directory order: the file with the Greek letter was there first, then the written ones
    // without 4. A listed name that did not open would show as "?".
    EXPECT_EQ(contents, "401235");
    EXPECT_EQ(read_file("[cflash]/ANAMEOF2.X"), "0");
    EXPECT_FALSE(read_file("[cflash]/A_B   ~1.TXT"));  // Its long name is the one that is listed.
    // 0xC9 and 0xE9 are the two cases of one letter in Latin-1, but case is ignored for ASCII
    // letters only.
    EXPECT_FALSE(read_file("[cflash]/caf\xC9.txt"));
  });
  EXPECT_TRUE(board.console().Contains("invalid, too long\n"));
  EXPECT_TRUE(board.console().Contains("invalid, contains non-ASCII character U+03a9\n"));
  // Both a+b.txt and a=b.txt shorten to A_B, so the second gets the tail ~2.
  EXPECT_NO_THROW(card.EntryNamed("A_B   ~2TXT"));
  EXPECT_EQ(card.Check(), "");
}

TEST_F(Tree, ALongNameWithAWrongChecksumGivesWayToTheShortOne) {
  board.Run(
      [] { write_file("[cflash]/first of two names", "1") && write_file("[cflash]/second name", "2"); });
  // Long entries lie right before their short one, and byte 13 of each is the checksum. This name
  // has two long entries, which now disagree with each other.
  card.EntryNamed("FIRSTOFT   ").data()[13 - 32] ^= 1;
  // Here the long entry stays as it was, but the checksum is taken over the short name, which
  // changes from SECONDNA to SECONDNX.
  card.EntryNamed("SECONDNA   ")[7] = 'X';
  board.Run([] { EXPECT_EQ(list_names("[cflash]/"), (Names{"FIRSTOFT", "SECONDNX"})); });
  EXPECT_TRUE(board.console().Contains("invalid, checksum of long entry doesn't match\n"));
  EXPECT_TRUE(board.console().Contains("invalid, checksum of short entry doesn't match\n"));
}

TEST_F(Tree, StampsAreKeptToTheSecondAndChecked) {
  board.Run([] {
    // 2024-02-29 12:34:57 UTC, a leap day with an odd second. FAT times count in steps of two
    // seconds, so the odd one needs extra care: the write stamp keeps it, while the creation stamp
    // shows 56.
    const timeval now = {.tv_sec = 1709210097};
    settimeofday(&now);
    ASSERT_TRUE(write_file("[cflash]/Stamped", "abc"));
    ASSERT_EQ(fs_mkdir("[cflash]/dir"), FS_OK);
    FileSysDirEntry entry;
    ASSERT_EQ(fs_stat("[cflash]/STAMPED", &entry), FS_OK);
    EXPECT_EQ(entry.name.view(), "STAMPED");
    EXPECT_EQ(entry.size, 3u);
    EXPECT_EQ(entry.written, (FileStamp{{2024, 2, 29}, {12, 34, 57}}));
    EXPECT_EQ(entry.created, (FileStamp{{2024, 2, 29}, {12, 34, 56}}));

    // The last date that FAT can hold: 1980 plus the 127 years of its seven bits.
    const FileStamp last = {{2107, 12, 31}, {23, 59, 59}};
    EXPECT_EQ(fs_set_times("[cflash]/stamped", last), FS_OK);
    for (const FileStamp& bad :
         {FileStamp{{1979, 12, 31}, {}}, FileStamp{{2108, 1, 1}, {}}, FileStamp{{2023, 2, 29}, {}},
          FileStamp{{2024, 13, 1}, {}}, FileStamp{{2024, 1, 1}, {24, 0, 0}}})
      EXPECT_EQ(fs_set_times("[cflash]/stamped", bad), FS_FAILED);
    ASSERT_TRUE(write_file("[cflash]/stamped", "overwritten"));
    fs_stat("[cflash]/stamped", &entry);
    // The clock still says 2024, and overwriting leaves the later stamp in place.
    EXPECT_EQ(entry.written, last);

    EXPECT_EQ(fs_stat("[cflash]/none/x", &entry), -1);
    EXPECT_EQ(fs_stat("[cflash]/none", &entry), -2);
    EXPECT_EQ(fs_set_times("[cflash]/none", last), -2);
    EXPECT_EQ(fs_set_times("[cflash]/dir", last), -3);
  });
}

// Both files are open on the same entry. While the writer has it, a second writer and a removal
// are refused, and the reader cannot write.
TEST_F(Tree, AReaderCannotUndoAnUploadAndAWriterKeepsItsFile) {
  board.Run([] {
    ASSERT_TRUE(write_file("[cflash]/shared", "old"));
    FileSysFile reader;
    FileSysFile writer;
    ASSERT_EQ(fs_open(&reader, "[cflash]/shared"), FS_OK);
    ASSERT_EQ(fs_create(&writer, "[cflash]/shared"), FS_OK);
    EXPECT_FALSE(write_file("[cflash]/SHARED", "rival"));
    EXPECT_EQ(fs_remove("[cflash]/shared"), FS_FAILED);
    EXPECT_EQ(fs_write(&reader, "x", 1, 1), 0);
    fs_write(&writer, "the new one", 1, 11);
    EXPECT_EQ(fs_close(&writer), FS_OK);
    // The reader closes last, still knowing the file as it was before the upload. If closing wrote
    // that back, the new contents would be lost.
    EXPECT_EQ(fs_close(&reader), FS_OK);
    EXPECT_EQ(read_file("[cflash]/shared"), "the new one");
    EXPECT_EQ(fs_remove("[cflash]/shared"), FS_OK);
  });
  EXPECT_EQ(card.Check(), "");
}

}  // namespace
}  // namespace zmx::test
