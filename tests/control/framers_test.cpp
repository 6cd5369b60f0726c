#include "control/ports/framers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "sim/peers/tlink_master.h"

namespace zmx::test {
namespace {

using Signal = FramerStep::Signal;
using sim::Bytes;

class Ascii : public testing::Test {
 protected:
  using Lines = std::vector<std::string>;

  Lines Feed(std::string_view text) {
    Lines lines;
    for (const u8 byte : bytes_of(text)) {
      const FramerStep step = framer.Feed(byte, now, counters);
      if (!step.message.empty()) lines.emplace_back(text_of(step.message));
      errors += step.signal == Signal::ERROR;
    }
    return lines;
  }

  AsciiFramer framer;
  FramerCounters counters;
  u32 now = 0xFFFF0000;  // The clock wraps during the tests.
  int errors = 0;
};

TEST_F(Ascii, CutsLinesOutOfNoiseAndHeedsBackspace) {
  EXPECT_EQ(Feed("abc.S1,2\r\n.AB\b\bX\r.\b\bS\r"), (Lines{".S1,2\r", ".X\r"}));
  EXPECT_EQ(counters.malformed, 7u);
  EXPECT_EQ(counters.commands_out, 2u);
  EXPECT_EQ(errors, 0);
}

TEST_F(Ascii, DropsALineOfMoreThan200Bytes) {
  const std::string longest = "." + std::string(198, 'x') + "\r";
  EXPECT_EQ(Feed(longest), Lines{longest});
  EXPECT_EQ(Feed("." + std::string(199, 'x') + "\r"), Lines{});
  EXPECT_EQ(Feed("." + std::string(199, 'x') + ".A\r"), Lines{".A\r"});
  EXPECT_EQ(counters.too_long, 2u);
}

TEST_F(Ascii, DropsALineAfterAMinuteWithoutAByte) {
  for (const char* piece : {".S", "V1", ",2"}) {
    Feed(piece);
    now += 59999;
  }
  EXPECT_EQ(Feed("\r.SV1,"), Lines{".SV1,2\r"});
  now += 60000;
  EXPECT_EQ(Feed(".A\r"), Lines{".A\r"});
  EXPECT_EQ(counters.discards, 1u);
  EXPECT_EQ(errors, 1);
}

class Tlink : public testing::Test {
 protected:
  static constexpr u8 ADDRESS = 1;
  using Messages = std::vector<Bytes>;

  Messages Feed(const Bytes& bytes) {
    Messages messages;
    for (const u8 byte : bytes) {
      const FramerStep step = framer.Feed(byte, now, ADDRESS, counters);
      if (!step.message.empty()) messages.emplace_back(step.message.begin(), step.message.end());
      errors += step.signal == Signal::ERROR;
    }
    return messages;
  }

  const Bytes poll = {0xFA, 0x06, 0xEF, 0xF5};
  TlinkFramer framer;
  FramerCounters counters;
  u32 now = 0;
  int errors = 0;
};

TEST_F(Tlink, DeliversFramesOfEveryKindAndLength) {
  for (size_t size = 2; size <= 254; ++size) {
    for (const bool with_length : {false, true}) {
      Bytes body(size, 0xFA);
      body[1] = ADDRESS;
      const Bytes frame = sim::TlinkMaster::Frame(body, with_length);
      body.push_back(frame.back());
      ASSERT_EQ(Feed(frame), Messages{body}) << size;
    }
  }
  EXPECT_EQ(errors, 0);
}

TEST_F(Tlink, DropsWhatIsNotForItAndFindsTheNextFrame) {
  const struct {
    Bytes bytes;
    u32 malformed;
    int errors;
  } cases[] = {
      {{0xFA, 0x06, 0x00, 0x06}, 0, 0},  // The partner's address.
      {{0xFA, 0x06, 0xEF, 0xF4}, 1, 1}, {{0x00}, 0, 1}, {{0xFD, 0}, 1, 1}, {{0xFD, 2}, 1, 1},
  };
  for (const auto& c : cases) {
    counters = {};
    errors = 0;
    EXPECT_EQ(Feed(c.bytes), Messages{});
    EXPECT_EQ(Feed(poll), (Messages{{0x06, 0xEF, 0xF5}}));
    EXPECT_EQ(counters.malformed, c.malformed);
    EXPECT_EQ(errors, c.errors);
  }
}

TEST_F(Tlink, TimesAFrameFromItsStartByte) {
  now = 500000;
  EXPECT_EQ(Feed(poll).size(), 1u);
  Feed({0xFE});
  now += 60000;
  EXPECT_EQ(Feed(poll).size(), 1u);
  EXPECT_EQ(counters.discards, 1u);
}

}  // namespace
}  // namespace zmx::test
