// The parts of the stack that only read and write bytes.
#include "net/checksum.h"
#include "net/ethernet.h"
#include "net/sntp.h"
#include "net/tcp/header.h"
#include "tests/net/fixture.h"

namespace zmx::test {
namespace {

TEST(AddressText, DottedQuads) {
  // Numbers are decimal even with a leading zero, so 010 is ten. Blanks and a plus sign may come
  // before a number and text may follow the fourth, but a missing, negative or too large number
  // spoils the whole.
  const std::pair<const char*, std::optional<in_addr>> cases[] = {
      {"192.168.1.1", 0xC0A80101},
      {" 10. 0.+0.2", 0x0A000002},
      {"192.168.1.1abc", 0xC0A80101},
      {"010.0.0.09", 0x0A000009},
      {"192.168.1.256", {}},
      {"192.168.1", {}},
      {"1..2.3", {}},
      {"1.2.3.-4", {}},
      {"", {}},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(parse_dotted_quad(text), address) << text;
  EXPECT_EQ(dotted_quad(0xFFFE00C9).view(), "255.254.0.201");
  // This reader refuses neither: missing numbers count as zero, 260 is cut to its low byte, 4, and
  // the fifth number is ignored.
  EXPECT_EQ(inet_addr_host("10.1"), 0x0A010000u);
  EXPECT_EQ(inet_addr_host("1-2-3-260-5"), 0x01020404u);
}

TEST(AddressText, MacAddresses) {
  EXPECT_EQ(parse_mac_address("0:1:a:B:ff:10"), (MacAddress{0, 1, 10, 11, 255, 16}));
  for (const char* text : {"0:1:2:3:4:x", "0:1:2:3:4", "0-1-2-3-4-5", "0:1:2:3:4:100"})
    EXPECT_EQ(parse_mac_address(text), std::nullopt) << text;
}

TEST(Checksum, AgreesWithThePeersAtEveryLengthAndAlignment) {
  // The long run of 0xFF makes the sum carry again and again.
  const std::string text = noise(80) + std::string(1500, '\xFF');
  for (size_t offset = 0; offset < 4; ++offset) {
    for (const size_t length : {0, 1, 2, 3, 4, 5, 6, 7, 20, 63, 1501}) {
      const std::span<const u8> bytes = bytes_of(text).subspan(offset, length);
      // in_cksum leaves the final complement to its caller.
      EXPECT_EQ(static_cast<u16>(~in_cksum(bytes)), sim::internet_checksum(bytes)) << offset << " " << length;
    }
  }
}

TEST(EtherCrc, IsTheStandardCrcUninvertedAndReversed) {
  // Inverted, the check value is 0x340BC6D9, and its 32 bits in reverse order are 0x9B63D02C.
  EXPECT_EQ(ether_crc32(bytes_of("123456789")), 0x9B63D02Cu);  // From the check value 0xCBF43926.
}

TEST(TcpOptions, OnlyAWellFormedSegmentSizeIsTaken) {
  const std::pair<Bytes, std::optional<u16>> cases[] = {
      {{2, 4, 5, 0}, 1280},
      {{1, 1, 4, 2, 99, 3, 2, 1, 2, 4, 1, 0}, 256},  // Behind options that we do not know.
      {{2, 3, 5, 1}, {}},
      {{2, 6, 5, 0, 0, 0, 1, 1}, {}},
      {{99, 0, 1, 1, 2, 4, 5, 0}, {}},
      {{99, 1, 1, 1, 2, 4, 5, 0}, {}},
      {{0, 2, 1, 1, 2, 4, 5, 0}, {}},  // Behind the end of the list.
      {{1, 1, 2, 4}, {}},              // Its value would be in the text.
      {{1, 1, 1, 2}, {}},
  };
  for (const auto& [options, expected] : cases) {
    // The text begins with 5, 0, which reads as 1280, so a parser that runs past the options would
    // return a size instead of none.
    const TcpSegment segment{.from = {WIRE, 1}, .to = {CARD, 2}, .options = options, .payload = {5, 0, 5, 0}};
    const std::optional<ParsedSegment> parsed = tcp_parse(WIRE, CARD, segment.Encode().payload);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->header.max_segment, expected) << testing::PrintToString(options);
    EXPECT_EQ(parsed->text_offset, 20 + options.size());
  }
}

}  // namespace
}  // namespace zmx::test
