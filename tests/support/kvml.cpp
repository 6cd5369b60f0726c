/*
 * Prepares KVML input for tests: plain text in a memory stream, text compressed in two stages, and
 * text with random damage. The damage depends only on the text and the state of the generator, so
 * the same seed gives the same result.
 */
#include "tests/support/kvml.h"

#include <memory>
#include <vector>

#include "base/bytes.h"
#include "kvml/comp_buf.h"

namespace zmx::test {

TextStream::TextStream(std::string_view text) : bytes_(text.size() + 1, '\0') {
  stream_.Init({reinterpret_cast<u8*>(bytes_.data()), bytes_.size()});
  stream_.xsputn(bytes_of(text));
}

std::string read_to_end(CStreamBuf& stream) {
  std::string text;
  for (int byte = 0; (byte = stream.sbumpc()) != CStreamBuf::END;) text += static_cast<char>(byte);
  return text;
}

std::string compressed(std::string_view text) {
  // The output area is eight times the text plus 64 bytes, so 100 characters get 864.
  std::vector<u8> area(8 * text.size() + 64), huffman_in(10), huffman_out(10), lz_in(65536), lz_out(65536);
  CMemStreamBuf file;
  file.Init(area);
  EHuffCompBuf huffman(huffman_in, huffman_out);
  const auto lz = std::make_unique<ELzCompBuf>(lz_in, lz_out);
  huffman.attach(&file, 'w');
  lz->attach(&huffman, 'w');
  lz->xsputn(bytes_of(text));
  // The order matters: finishing lz can still write to huffman, which must therefore be finished
  // last.
  lz->finish();
  huffman.finish();
  return std::string(text_of(file.Written()));
}

std::string garbled(std::string text, std::mt19937& random) {
  static constexpr const char* EXTREMES[] = {"",     "0",     "-1",    "-3",          "9",
                                             "13",   "37",    "51",    "81",          "257",
                                             "1745", "65536", "65537", "-2147483648", "99999999999"};
  for (int i = 0; i < 12; ++i) {
    // The text must not be empty, as its size is the divisor.
    const size_t start = text.find_first_of("0123456789", random() % text.size());
    if (start == std::string::npos) continue;
    // A search that starts inside a number replaces only the rest of it: from the 3 in 1234, "-1"
    // gives 12-1.
    const size_t end = text.find_first_not_of("0123456789", start);
    const std::string_view extreme = EXTREMES[random() % std::size(EXTREMES)];
    // Only an object may go without its number; elsewhere that would end the parse at once.
    if (!extreme.empty() || text[start - 1] == '(') text.replace(start, end - start, extreme);
  }
  if (random() % 4 == 0) text[random() % text.size()] = static_cast<char>(random());
  if (random() % 4 == 0) text.resize(random() % text.size());
  return text;
}

}  // namespace zmx::test
