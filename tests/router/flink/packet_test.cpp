/*
 * Checks the byte layout of the link's packets in both directions, then the framer that finds
 * packets in a byte stream and the run-length decoder. Expected packets come from a small builder
 * of the test's own, so the code under test is not compared with itself. A packet is a 0xFF start
 * byte, payload length, opcode, payload and checksum; the bytes after the start stay below 128, so
 * larger numbers are split into a low part of seven bits and a high part.
 */
#include "router/flink/packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "router/flink/framer.h"
#include "router/flink/other_packets.h"
#include "router/flink/run_length.h"

namespace zmx::test {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<u8>;
using Words = std::vector<u16>;

// Cuts the buffer to the size that the builder returns. A builder that refuses its fields returns
// 0, so a refusal appears as empty Bytes.
template <typename Builder, typename... Fields>
Bytes build(Builder builder, const Fields&... fields) {
  Bytes buffer(256);
  buffer.resize(builder(buffer, fields...));
  return buffer;
}

Bytes packet(u8 opcode, const Bytes& payload) {
  Bytes bytes = {0xFF, static_cast<u8>(payload.size()), opcode};
  for (const u8 byte : payload) bytes.push_back(byte);
  // The sum leaves out the start byte and is taken modulo 128. For the query in the next test, 2 +
  // 1 + 0 + 5 gives 0x08.
  bytes.push_back(std::accumulate(bytes.begin() + 1, bytes.end(), 0) % 128);
  return bytes;
}

TEST(FLinkPacket, BuildsWhatTheCardsExpect) {
  EXPECT_THAT(build(CreateQueryCardPacket, 0, 5), ElementsAre(0xFF, 2, 0x01, 0, 5, 0x08));
  // 1000 is 7 * 128 + 0x68 and 700 is 5 * 128 + 0x3C. The two high parts share the byte 0x57, with
  // that of the first number in the lower half.
  EXPECT_THAT(build(CreateSetMultipleLXptPacket, 0, Words{1000}, Words{700}),
              ElementsAre(0xFF, 4, 0x13, 0, 0x57, 0x68, 0x3C, 0x12));
  EXPECT_THAT(build(CreateWriteRegPacket, 0, 127, 126, 0, 7),
              ElementsAre(0xFF, 6, 0x30, 0, 0x7F, 0x7E, 0, 0, 7, 0x3A));
  // Block values travel in pairs: one byte with both high parts, then the two low parts. 0x3FF and
  // 0x082 give 0x71, 0x7F, 2. An odd last value has a high byte to itself, so 0x203 becomes 0x40,
  // 3.
  EXPECT_EQ(build(CreateWriteBlockPacket, 1, 2, 3, 0x181, Words{0x3FF, 0x082, 0x203}),
            packet(0x31, {1, 2, 3, 0x30, 1, 0x71, 0x7F, 2, 0x40, 3}));
  EXPECT_EQ(build(CreateReadRegPacket, 1, 2, 3, 1023), packet(0x40, {1, 2, 3, 0x70, 0x7F}));
  EXPECT_EQ(build(CreateReadBlockPacket, 1, 2, 3, 128, 58), packet(0x44, {1, 2, 3, 0x10, 0, 58}));
  EXPECT_EQ(build(CreateSetXptPacket, 0, Words{1, 2}, Words{3, 4}), packet(0x11, {0, 1, 3, 2, 4}));
  EXPECT_EQ(build(CreateSetLXptPacket, 0, 1000, 700), packet(0x12, {0, 0x57, 0x68, 0x3C}));
}

TEST(FLinkPacket, RefusesWhatDoesNotFit) {
  // The payload may have at most 127 bytes. 42 crosspoints take 1 + 42 * 3 = 127, and four more
  // bytes of framing make 131; a 43rd does not fit. In the same way 82 block values would need 5 +
  // 123 = 128.
  EXPECT_EQ(build(CreateSetMultipleLXptPacket, 0, Words(42, 2047), Words(42, 1023)).size(), 131u);
  for (const Bytes& refused : {
           build(CreateSetMultipleLXptPacket, 0, Words(43), Words(43)),
           build(CreateSetMultipleLXptPacket, 0, Words{1, 2048}, Words{1, 1}),
           build(CreateSetMultipleLXptPacket, 0, Words{1, 1}, Words{1024, 1}),
           build(CreateQueryCardPacket, 128, 0),
           build(CreateWriteRegPacket, 0, 0, 0, 1024, 0),
           build(CreateWriteRegPacket, 0, 0, 0, 0, 1024),
           build(CreateWriteBlockPacket, 0, 0, 0, 0, Words(82)),
           build(CreateReadBlockPacket, 0, 0, 0, 0, 128),
           build(CreateSetXptPacket, 0, Words(64), Words(64)),
       })
    EXPECT_EQ(refused, Bytes{});

  Bytes buffer(6);
  // A buffer of exactly the packet's size is enough; one byte less must give 0.
  for (size_t size = 0; size <= buffer.size(); ++size)
    EXPECT_EQ(CreateQueryCardPacket(std::span(buffer).first(size), 0, 5), size == 6 ? 6u : 0u);
}

TEST(FLinkPacket, ParsesReplies) {
  EXPECT_EQ(ParseQueryReplyPacket(packet(0x04, {1, 0x60}))->address, 0x60);
  EXPECT_EQ(ParseQueryReplyPacket(packet(0x05, {1, 0x60}))->state, FLINK_QUERY_REPLY_RESET);

  // The byte 0x27 holds the high part of the register and then that of the value: 2 * 128 + 4 =
  // 0x104 and 7 * 128 + 5 = 0x385.
  const FLinkRegReply reg = ParseReadRegReplyPacket(packet(0x41, {1, 2, 3, 0x27, 4, 5})).value();
  EXPECT_THAT((Words{reg.frame, reg.address, reg.space, reg.reg, reg.value}),
              ElementsAre(1, 2, 3, 0x104, 0x385));

  const Bytes block = packet(0x45, {1, 2, 3, 0x10, 1, 0x71, 0x7F, 2, 0x40, 3});
  Words values(3);
  EXPECT_EQ(ParseReadBlockReplyPacket(block, values).value().first_register, 129);
  EXPECT_THAT(values, ElementsAre(0x3FF, 0x082, 0x203));
  // Three values do not fit into room for two, so the reply is refused as a whole, not cut short.
  EXPECT_FALSE(ParseReadBlockReplyPacket(block, std::span(values).first(2)));
}

// The caller's buffer still holds the rest of an earlier, longer reply.
TEST(FLinkPacket, RefusesRepliesThatAreShortOrDamaged) {
  // The padding gives a parser believable bytes beyond the end of the packet. These replies have a
  // correct checksum but too short a payload, so the parser has to go by the length byte and not
  // by the buffer's size.
  const auto in_used_buffer = [](Bytes bytes) { return bytes.resize(256, 1), bytes; };
  Words values(80);
  EXPECT_FALSE(ParseQueryReplyPacket(in_used_buffer(packet(0x04, {1}))));
  EXPECT_FALSE(ParseReadRegReplyPacket(in_used_buffer(packet(0x41, {1, 2, 3, 0, 4}))));
  EXPECT_FALSE(ParseReadBlockReplyPacket(in_used_buffer(packet(0x45, {1, 2, 3, 0})), values));
  // The checksum is right here, but the opcode belongs to a block reply.
  EXPECT_FALSE(ParseReadRegReplyPacket(packet(0x45, {1, 2, 3, 0, 4, 5})));

  Bytes reply = packet(0x04, {1, 2});
  for (size_t size = 0; size < reply.size(); ++size)
    EXPECT_FALSE(ParseQueryReplyPacket(std::span(reply).first(size))) << size;
  // Flipping one bit of the checksum spoils the packet without changing its length or fields, so
  // it still parses when verification is turned off.
  reply.back() ^= 1;
  EXPECT_FALSE(ParseQueryReplyPacket(reply));
  EXPECT_TRUE(ParseQueryReplyPacket(reply, /*verify=*/false));
}

// Opcode 0x14 sends its second field twice, so {1, 9} becomes 1, 9, 9. For 0x15 a reply whose two
// copies differ is refused. The last field of 0x42 must stay below 256, although the packed form
// has room for more bits.
TEST(FLinkPacket, UnnamedPacketsGoBothWays) {
  const struct {
    u8 opcode;
    Words fields;
    Bytes payload;
  } cases[] = {
      {0x10, {1, 2, 3}, {1, 2, 3}},
      {0x14, {1, 9}, {1, 9, 9}},
      {0x23, {1, 0x3FF, 0x080}, {1, 0x71, 0x7F, 0}},
      {0x32, {1, 2, 0x85, 0xFF}, {1, 2, 0x11, 5, 0x7F}},
      {0x42, {1, 2, 0x85}, {1, 2, 0x10, 5}},
  };
  for (const auto& [opcode, fields, payload] : cases) {
    EXPECT_EQ(build(CreateUnnamedPacket, opcode, fields), packet(opcode, payload));
    const FLinkFields parsed = ParseUnnamedPacket(packet(opcode, payload), opcode).value();
    EXPECT_EQ(Words(parsed.values.begin(), parsed.values.begin() + parsed.count), fields);
  }
  EXPECT_FALSE(ParseUnnamedPacket(packet(0x15, {1, 9, 8}), 0x15));
  EXPECT_EQ(build(CreateUnnamedPacket, 0x42, Words{1, 2, 256}), Bytes{});
}

// The counts follow from the pieces. 0x12 and 0x80 are no start bytes, and neither is 0x90, which
// makes three invalid starts. The 0xFF after the unfinished packet and the 0x90 both break into a
// sequence, which makes two. The packet that was broken into must not cost the good one behind it.
TEST(FLinkFramer, FindsTheGoodPacketsInANoisyStream) {
  const Bytes shortest = packet(0x04, {});
  const Bytes longest = packet(0x45, Bytes(127, 0x7F));
  Bytes damaged = packet(0x04, {1, 2});
  damaged.back() ^= 1;

  FLinkFramer framer;
  std::vector<Bytes> found;
  for (const Bytes& piece :
       {Bytes{0x12, 0x80}, damaged, longest, Bytes{0xFF, 9, 4}, shortest, Bytes{0xFF, 2, 0x90}, shortest}) {
    for (const u8 byte : piece) {
      if (const FLinkPacket whole = framer.Feed(byte); !whole.empty())
        found.emplace_back(whole.begin(), whole.end());
    }
  }
  EXPECT_THAT(found, ElementsAre(longest, shortest, shortest));
  EXPECT_EQ(framer.counters().checksum_errors, 1u);
  EXPECT_EQ(framer.counters().start_in_sequence, 2u);
  EXPECT_EQ(framer.counters().invalid_start, 3u);
}

// Two equal bytes in a row make the next code a count of further copies: 7, 7, 2 gives four
// sevens, and 2, 2, 0 gives just two twos. The byte after a count starts a new run even if it has
// the same value, so the following 7 adds one more and is not itself followed by a count.
TEST(RunLength, StartsAfreshAfterEachRun) {
  RunLengthDecoder decoder;
  Bytes decoded;
  for (const u8 code : Bytes{0, 7, 7, 2, 7, 2, 2, 0, 2, 5, 5}) {
    const auto [byte, count] = decoder.Feed(code);
    decoded.insert(decoded.end(), count, byte);
  }
  EXPECT_THAT(decoded, ElementsAre(0, 7, 7, 7, 7, 7, 2, 2, 2, 5, 5));
}

}  // namespace
}  // namespace zmx::test
