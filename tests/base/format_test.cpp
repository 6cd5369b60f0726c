// Formatting and the C library's text functions.
#include "base/format.h"

#include <gmock/gmock.h>

#include "base/bounded_string.h"
#include "base/c_string.h"
#include "base/numbers.h"

namespace zmx::test {
namespace {

// Without the compiler's checks, which know neither "%z" nor a broken format.
std::string formatted(const char* format, ...) {
  char text[100];
  va_list arguments;
  va_start(arguments, format);
  zmx::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}

TEST(Format, Conversions) {
  const char unterminated[3] = {'a', 'b', 'c'};
  const std::pair<std::string, const char*> cases[] = {
      {formatted("%5d|%-5d|%05d|%-05d|", -42, -42, -42, -42), "  -42|-42  |-0042|-42  |"},
      {formatted("%+d|% d|% +d|%d", 7, 7, 7, INT32_MIN), "+7| 7|+7|-2147483648"},
      {formatted("%*d|%*d|%-3.3d|", 4, 1, -4, 1, 5), "   1|1   |5  |"},
      {formatted("%X %x %#o %b %u", 0xABu, 0xABu, 8u, 5u, ~0u), "AB ab 10 101 4294967295"},
      {formatted("%z %z %d", 0u, 64u, 10), ". /. 10"},
      {formatted("%qu %010qx %lld", 1ull << 40, 0x1234ull, -1ll), "1099511627776 0000001234 -1"},
      {formatted("%ld %lx %hd", -2l, ~0ul, 3), "-2 ffffffff 3"},
      {formatted("%p", reinterpret_cast<void*>(0x1000)), "1000"},
      {formatted("%.3s|%6.3s|%-6.3s|%.*s|", unterminated, "abcdef", "abcdef", 0, "x"), "abc|   abc|abc   ||"},
      {formatted("%5c|%5%|%y|50%", 'x'), "x|%||50"},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(Format, ABufferIsNeverOverrunAndTheWholeLengthIsReported) {
  char text[] = "######";
  EXPECT_EQ(snprintf(text + 1, 0, "%d", 12345), 5);
  EXPECT_STREQ(text, "######");
  EXPECT_EQ(snprintf(text, 4, "%d", 12345), 5);
  EXPECT_EQ(std::string(text, 6), std::string("123\0##", 6));

  BoundedString<5> bounded("ab");
  EXPECT_TRUE(bounded.AppendFormat("%d", 12));
  EXPECT_FALSE(bounded.AppendFormat("%d", 34));
  EXPECT_FALSE(bounded.Append('x'));
  EXPECT_STREQ(bounded.c_str(), "ab123");
}

TEST(Format, ASinkGetsChunksOf256) {
  std::vector<int> chunks;
  const FormatCallback sink = [](const char* /*chunk*/, int size, int count, void* context) {
    static_cast<std::vector<int>*>(context)->push_back(size * count);
    return count;
  };
  EXPECT_EQ(cbprintf(sink, &chunks, "%600s", ""), 600);
  EXPECT_THAT(chunks, testing::ElementsAre(256, 256, 88));
}

TEST(Numbers, AreThirtyTwoBitsWideAndSaturate) {
  struct Case {
    const char* text;
    int base;
    s32 as_signed;
    u32 as_unsigned;
    int used;
  };
  for (const Case& c :
       {Case{" \t-12x", 10, -12, 0xFFFFFFF4, 5}, Case{"0x1F", 0, 31, 31, 4}, Case{"0X1f", 16, 31, 31, 4},
        Case{"0178", 0, 15, 15, 3}, Case{"0xg", 0, 0, 0, 1}, Case{" +", 10, 0, 0, 0},
        Case{"4294967295", 10, INT32_MAX, UINT32_MAX, 10},
        Case{"-99999999999999999999999", 10, INT32_MIN, UINT32_MAX, 24}, Case{"007", 1, 0, 0, 0},
        Case{"zz", 37, 0, 0, 0}, Case{"12", -2, 0, 0, 0}, Case{"zz", 36, 1295, 1295, 2}}) {
    const char* end = nullptr;
    EXPECT_EQ(strtol(c.text, &end, c.base), c.as_signed) << c.text;
    EXPECT_EQ(strtoul(c.text, nullptr, c.base), c.as_unsigned) << c.text;
    EXPECT_EQ(end - c.text, c.used) << c.text;
  }
  EXPECT_EQ(errno_location(), ERRNO_OUT_OF_RANGE);
}

TEST(CString, MovesAndFillsAtEveryAlignmentAndOverlap) {
  for (size_t from = 0; from < 18; ++from) {
    for (size_t to = 0; to < 18; ++to) {
      std::array<u8, 64> ours;
      for (size_t i = 0; i < ours.size(); ++i) ours[i] = static_cast<u8>(i);
      std::array<u8, 64> expected = ours;
      memmove(&ours[to], &ours[from], 29);
      ::memmove(&expected[to], &expected[from], 29);
      memset(&ours[40 + to % 4], 0xAB, from);
      ::memset(&expected[40 + to % 4], 0xAB, from);
      ASSERT_EQ(ours, expected) << from << " to " << to;
    }
  }
}

TEST(CString, ComparesAsUnsignedAndFindsTheTerminator) {
  EXPECT_GT(strcmp("\xE9", "e"), 0);
  EXPECT_LT(strcmp("ab", "abc"), 0);
  EXPECT_EQ(strncmp("abX", "abY", 2), 0);
  EXPECT_EQ(strcasecmp("ZmX", "zMx"), 0);
  EXPECT_EQ(strncasecmp(nullptr, "a", 5), 0);
  const char* const path = "a/b/c";
  EXPECT_EQ(strchr(path, '/'), path + 1);
  EXPECT_EQ(strrchr(path, '/'), path + 3);
  EXPECT_EQ(strchr(path, '\0'), path + 5);
  EXPECT_EQ(strrchr(path, 'x'), nullptr);
}

}  // namespace
}  // namespace zmx::test
