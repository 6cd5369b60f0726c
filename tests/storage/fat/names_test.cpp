// FAT's 8.3 names and long names.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "storage/fat/long_name.h"
#include "storage/fat/short_name.h"

namespace zmx::test {
namespace {

// The copy neither pads nor checks, so callers write out all eleven bytes, blanks included.
ShortName stored(std::string_view bytes) {
  ShortName name{};
  std::ranges::copy(bytes, name.begin());
  return name;
}

// The base ends at the first dot after any leading ones and the extension follows the last dot, so
// " .. my file.tar.gz" gives MYFILE and GZ. Dropping blanks or cutting surplus is not lossy, but
// putting '_' for a character is. The '+' of "abcdefgh+.x" lies past the eighth place and so does
// no harm. A leading 0xE5 is stored as 0x05, because FAT marks deleted entries with 0xE5.
TEST(ShortName, IsMadeFromALongOne) {
  const struct {
    std::string_view name, bytes;
    bool lossy;
  } cases[] = {
      {"Report.TXT", "REPORT  TXT", false},      {"longfilename.data", "LONGFILEDAT", false},
      {"a+b.txt", "A_B     TXT", true},          {" .. my file.tar.gz", "MYFILE  GZ ", false},
      {"abcdefgh+.x", "ABCDEFGHX  ", false},     {"x.c++", "X       C__", true},
      {"\xE5t\xE9", "\x05T\xE9        ", false}, {"name.", "NAME       ", false},
  };
  for (const auto& [name, bytes, lossy] : cases) {
    const std::optional<ShortNameBasis> basis = make_short_name(name);
    ASSERT_TRUE(basis) << name;
    EXPECT_EQ(text_of(basis->name), bytes) << name;
    EXPECT_EQ(basis->lossy, lossy) << name;
  }
  for (const char* blank : {"", ".", "...", " . "}) EXPECT_FALSE(make_short_name(blank)) << blank;
  // The tail takes the last of the eight places and leaves blanks before it alone. "~32768" needs
  // six, so two letters of LONGFILE remain.
  EXPECT_EQ(with_numeric_tail(stored("A_B     TXT"), 1), stored("A_B   ~1TXT"));
  EXPECT_EQ(with_numeric_tail(stored("LONGFILEDAT"), 32768), stored("LO~32768DAT"));
}

// Characters are passed over once the eight or three places are full. "longfil" fails for want of
// the eighth letter, and "readme.txt" fails because the stored extension is blank, not full.
TEST(ShortName, MatchingPassesOverSurplusCharacters) {
  const struct {
    std::string_view bytes, name;
    bool matches;
  } cases[] = {
      {"SYSTEM00KVM", "system00.kvml", true},
      {"LONGFILEDAT", "longfilename.dat", true},
      {"LONGFILEDAT", "longfil.dat", false},
      {"LONGFILEDAT", "longfile", false},
      {"README     ", "readme.txt", false},
      {"\x05T\xE9        ", "\xE5t\xE9", true},
      {"A_B   ~1TXT", "a_b   ~1.txt", true},
      {"..         ", "..", true},
      {"..         ", ".", false},
      {".          ", "...", false},
  };
  for (const auto& [bytes, name, matches] : cases)
    EXPECT_EQ(short_name_matches(stored(bytes), name), matches) << name;
}

TEST(LongName, EndsWithAZeroAndPaddingOnlyWhereThereIsRoom) {
  // Bytes 28 to 31 hold the twelfth and thirteenth characters of a part, the twelfth in the low
  // half.
  const auto last_two = [](std::string_view name) {
    const FatEntry part = make_long_name_part(name, 1, 0);
    return load_le32(&part.bytes[28]);
  };
  EXPECT_EQ(last_two("abcdefghijklm"), 0x006D006Cu);
  EXPECT_EQ(last_two("abcdefghijkl"), 0x0000006Cu);
  EXPECT_EQ(last_two("abcdefghijk"), 0xFFFF0000u);
}

// The first part to arrive carries 0x40 plus the number of parts, and the others must count down
// to 1. 0x43 starts three parts of 13 characters, hence 39. Another flagged ordinal starts afresh,
// so 0x43, 0x41 leaves 13. Twenty parts are the limit, which is why 0x55, for 21, gives nothing.
TEST(LongName, NeedsEveryPartInOrder) {
  const struct {
    std::vector<u8> ordinals;
    size_t length;
  } cases[] = {
      {{0x43, 2, 1}, 39}, {{0x43, 1}, 0},
      {{0x43, 2}, 0},     {{2, 1}, 0},
      {{0x40}, 0},        {{0x41, 0}, 0},
      {{0x55}, 0},        {{0x42, 2, 1}, 0},
      {{0x43, 0x41}, 13}, {{0x54, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 260},
  };
  for (const auto& [ordinals, length] : cases) {
    LongName name;
    for (const u8 ordinal : ordinals) {
      FatEntry part = make_long_name_part("abcdefghijklm", 1, 7);
      part.bytes[0] = ordinal;
      name.Add(part);
    }
    EXPECT_EQ(name.Characters().size(), length) << testing::PrintToString(ordinals);
  }
}

}  // namespace
}  // namespace zmx::test
