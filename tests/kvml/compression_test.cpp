#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/bytes.h"
#include "kvml/comp_buf.h"
#include "tests/support/board.h"
#include "tests/support/kvml.h"

namespace zmx::test {
namespace {

using namespace std::string_literals;

template <typename Layer>
struct Buffered {
  explicit Buffered(size_t size) : in(size), out(size) {}

  std::vector<u8> in, out;
  std::unique_ptr<Layer> layer = std::make_unique<Layer>(in, out);
};

template <typename Layer>
std::string encoded(std::string_view text, size_t buffer_size) {
  std::vector<u8> area(8 * text.size() + 64);
  CMemStreamBuf file;
  file.Init(area);
  const Buffered<Layer> writer(buffer_size);
  writer.layer->attach(&file, 'w');
  EXPECT_EQ(writer.layer->xsputn(bytes_of(text)), text.size());
  EXPECT_TRUE(writer.layer->finish());
  EXPECT_EQ(writer.layer->close(), 0);
  return std::string(text_of(file.Written()));
}

struct Decoded {
  std::string text;
  bool failed = false;

  bool operator==(const Decoded&) const = default;
  friend void PrintTo(const Decoded& d, std::ostream* out) {
    *out << d.text << (d.failed ? " (failed)" : "");
  }
};

template <typename Layer>
Decoded decoded(CStreamBuf& coded, size_t buffer_size) {
  const Buffered<Layer> reader(buffer_size);
  reader.layer->attach(&coded, 'r');
  std::string text = read_to_end(*reader.layer);
  EXPECT_FALSE(reader.layer->isOpen());
  return {std::move(text), reader.layer->hasFailed()};
}

Decoded decompressed(std::string_view file) {
  TextStream stream(file);
  const Buffered<EHuffCompBuf> huffman(10);
  huffman.layer->attach(&stream.stream(), 'r');
  return decoded<ELzCompBuf>(*huffman.layer, 65536);
}

// Noise of every byte value, then copies from near and from far with a little more noise between them.
std::string random_text(size_t size, std::mt19937& random) {
  std::string text;
  while (text.size() < size) {
    for (size_t count = text.empty() ? 1000 : random() % 3; count > 0; --count)
      text += static_cast<char>(random());
    const size_t distance = 1 + random() % std::min<size_t>(text.size(), 32000);
    for (size_t count = random() % 1500; count > 0; --count) text += text[text.size() - distance];
  }
  text.resize(size);
  return text;
}

TEST(Huffman, CodesStreamsWorkedOutByHand) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\0\0\0\0\x80"s},
      // NYT 0, 'a', a 01, NYT 00, 'b', b 001. Both repeats reshape the tree, and the end is then 101.
      {"aabb", "\0\0\0\0\x30\xA3\x11\xA0"s},
      // NYT 0, 'a', a 01, a 1 three times, end 01. That fills a byte, so a whole one of zeros follows.
      {"aaaaa", "\0\0\0\0\x30\xBD\x00"s},
  };
  for (const auto& [text, code] : cases) {
    for (const size_t buffer_size : {1, 10}) {
      EXPECT_EQ(encoded<EHuffCompBuf>(text, buffer_size), code) << text;
      TextStream stream(code + "not read");
      EXPECT_EQ(decoded<EHuffCompBuf>(stream, buffer_size), Decoded{text});
    }
  }
}

TEST(Huffman, CountsAKnownByteThatIsSentAsNew) {
  // 'a' twice after NYT, which must leave the tree as "aa" does: then a 1, and the end 01.
  TextStream stream("\0\0\0\0\x30\x8C\x34"s);
  EXPECT_EQ(decoded<EHuffCompBuf>(stream, 10), Decoded{"aaa"});
}

TEST(LzWindow, CodesAStreamWorkedOutByHand) {
  const std::string code = "\0\6abcabc\xFF\xFD\0\3\0\4XXXX\xFF\xFF\0\4"s;
  EXPECT_EQ(encoded<ELzCompBuf>("abcabcabcXXXXXXXX", 64), code);
  for (const size_t buffer_size : {LZ_MIN_BUFFER, size_t{64}}) {
    TextStream stream(code);
    EXPECT_EQ(decoded<ELzCompBuf>(stream, buffer_size), Decoded{"abcabcabcXXXXXXXX"});
  }
}

TEST(LzWindow, DeliversWhatCameBeforeABadOrCutRecord) {
  const std::pair<std::string, std::string> cases[] = {
      {"\0\0\0\1c"s, "ab"},     // A count of zero.
      {"\xFF\xFD\0\1"s, "ab"},  // From before the start.
      {"\xFF\xFF\0\0"s, "ab"},  // A length of zero.
      {"\xFF\xFF\0"s, "ab"},    // Cut in the head.
      {"\0\3c"s, "abc"},        // Cut in the run.
  };
  for (const auto& [record, text] : cases) {
    TextStream stream("\0\2ab"s + record);
    EXPECT_EQ(decoded<ELzCompBuf>(stream, 64), (Decoded{text, true}));
  }
}

TEST(Compression, GivesBackTextsOfUpToSeveralWindows) {
  std::mt19937 random(1);
  for (const size_t size : {0, 1, 999, 65536, 200000}) {
    const std::string text = random_text(size, random);
    EXPECT_TRUE(decompressed(compressed(text)) == Decoded{text}) << size;
  }
}

TEST(Compression, WorksThroughTheSmallestBuffers) {
  std::mt19937 random(2);
  const std::string text = random_text(3000, random);
  TextStream records(encoded<ELzCompBuf>(text, LZ_MIN_BUFFER));
  EXPECT_TRUE(decoded<ELzCompBuf>(records, LZ_MIN_BUFFER) == Decoded{text});
  TextStream codes(encoded<EHuffCompBuf>(text, 1));
  EXPECT_TRUE(decoded<EHuffCompBuf>(codes, 1) == Decoded{text});
}

TEST(Compression, ACutFileGivesTheStartOfItsTextAndAGarbledOneEnds) {
  const std::string text = "#####\nobj Menu(1) { obj Btn(1) { bV = 1 } obj Btn(2) { bV = 2 } }";
  const std::string file = compressed(text);
  for (size_t at = 0; at + 1 < file.size(); ++at) {
    const Decoded cut = decompressed(file.substr(0, at));
    EXPECT_TRUE(text.starts_with(cut.text) && cut.failed) << at;

    std::string damaged = file;
    damaged[at] ^= 0x10;
    const Decoded wrong = decompressed(damaged);
    EXPECT_TRUE(at >= 4 || (wrong.text.empty() && wrong.failed)) << at;
  }
}

TEST(Compression, SaysWhenTheFileIsFullAndWhenClosedTwice) {
  Board board;
  board.Run([] {
    std::array<u8, 4> header_only;
    CMemStreamBuf file;
    file.Init(header_only);
    const Buffered<EHuffCompBuf> writer(10);
    writer.layer->attach(&file, 'w');
    EXPECT_FALSE(writer.layer->finish());
    EXPECT_EQ(writer.layer->close(), 0);
    EXPECT_EQ(writer.layer->close(), -1);
  });
  EXPECT_TRUE(board.console().WaitFor("222\nECompBuf::close allready closed("));
}

}  // namespace
}  // namespace zmx::test
