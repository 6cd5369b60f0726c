// Cutting a command line into words.
#include "base/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zmx::test {
namespace {

// The words are pointers into the by-value copy of the line, so they become strings before that
// copy ends.
std::vector<std::string> Split(std::string line, size_t room) {
  std::vector<char*> words(room);
  const int count = split_words(line.data(), words);
  return {words.begin(), words.begin() + count};
}

TEST(SplitWords, TheLastWordKeepsTheRestOfTheLine) {
  using Words = std::vector<std::string>;
  // With room for two, the second word takes "a b" unsplit; with room to spare, the trailing blank
  // adds no word.
  EXPECT_EQ(Split("  RETR  a b", 2), (Words{"RETR", "a b"}));
  EXPECT_EQ(Split("  RETR  a b ", 8), (Words{"RETR", "a", "b"}));
  EXPECT_EQ(Split("a\tb", 8), Words{"a\tb"});
  EXPECT_EQ(Split("   ", 8), Words{});
  EXPECT_EQ(Split("a", 0), Words{});
}

}  // namespace
}  // namespace zmx::test
