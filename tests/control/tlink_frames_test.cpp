#include "control/tlink/tlink_frames.h"

#include <gtest/gtest.h>

#include <vector>

namespace zmx::test {
namespace {

using Bytes = std::vector<u8>;

Bytes BytesOf(const std::optional<TlinkAnswer>& answer) {
  return answer ? Bytes(answer->bytes().begin(), answer->bytes().end()) : Bytes{};
}

TEST(TlinkFrames, BuildsUpdatesInBothForms) {
  EXPECT_EQ(BytesOf(tlink_update(2, false, 300, 5, 1)), (Bytes{0xFB, 0x34, 2, 0x81, 0x2C, 0x05, 0x40, 0x28}));
  EXPECT_EQ(BytesOf(tlink_update(0, false, 1023, 0x2AB, 2)),
            (Bytes{0xFB, 0x34, 0, 0x81, 0xFF, 0xAB, 0xE1, 0x40}));
  EXPECT_EQ(BytesOf(tlink_update(0, true, 0x6C0, 0x47F, 2)),
            (Bytes{0xFD, 9, 0x34, 0, 0x82, 0xC0, 0x46, 0x7F, 1, 0, 0x45}));
  EXPECT_EQ(BytesOf(tlink_update(0, true, 1, 2, 0)), (Bytes{0xFD, 9, 0x34, 0, 0x82, 1, 0, 2, 0xFF, 3, 0xC4}));
}

TEST(TlinkFrames, NeverCutsANumberShort) {
  EXPECT_FALSE(tlink_update(0, false, 1024, 5, 1));
  EXPECT_FALSE(tlink_update(0, false, 5, 1024, 1));
  EXPECT_EQ(BytesOf(tlink_update(0, false, 5, NO_SOURCE, 1)),
            (Bytes{0xFB, 0x34, 0, 0x81, 5, 0xFF, 0x30, 0xE9}));
}

TEST(TlinkFrames, ReadsLinkParametersOnlyFromBeforeTheChecksum) {
  const struct {
    Bytes from_skip_count;
    u8 options;
    u16 mask;
  } cases[] = {
      {{}, 0x89, 0},
      {{0}, 0x89, 0},
      {{200, 2, 1}, 0x89, 0},
      {{0, 2}, 2, 0},
      {{2, 9, 9, 2, 1, 2, 3}, 2, 0x3},
      {{0, 2, 0, 1}, 2, 0},
      {{0, 2, 17, 16}, 2, 0x8000},
      {{0, 2, 255, 33}, 2, 0},
  };
  for (const auto& c : cases) {
    Bytes message = {0x22, 0, 0, 0x04, 0x00, 0, 0, 0, 0, 0, 0};
    for (const u8 byte : c.from_skip_count) message.push_back(byte);
    message.push_back(0x02);  // A checksum that would do as an option byte or a level.
    const TlinkLinkParameters link = parse_tlink_link_parameters(parse_tlink_request(message)->data);
    SCOPED_TRACE(testing::PrintToString(c.from_skip_count));
    EXPECT_FALSE(link.wide);
    EXPECT_EQ(link.options, c.options);
    EXPECT_EQ(link.LevelMask(), c.mask);
  }
  EXPECT_TRUE(parse_tlink_link_parameters(Bytes{0, 0x04, 0x01}).wide);
}

TEST(TlinkFrames, ReadsOnlyWholeCrosspointsUpToTheEndMark) {
  const Bytes message = {0x31, 0, 0x46, 0xC0, 0x7F, 1, 0, 1, 2, 32, 0, 3, 4, 0x99};
  BigEndianReader in(parse_tlink_request(message)->data);
  const TlinkCrosspoint first = read_tlink_crosspoint(in).value();
  EXPECT_EQ(first.destination, 0x6C0);
  EXPECT_EQ(first.source, 0x47F);
  EXPECT_EQ(first.level_bits, 2);
  EXPECT_EQ(read_tlink_crosspoint(in).value().level_bits, 0);
  EXPECT_FALSE(read_tlink_crosspoint(in));

  const Bytes marked = {0xFF, 1, 2, 0};
  BigEndianReader at_mark(marked);
  EXPECT_FALSE(read_tlink_crosspoint(at_mark));
}

}  // namespace
}  // namespace zmx::test
