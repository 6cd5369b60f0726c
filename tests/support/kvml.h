// Texts as KVML streams, compressed texts, and damaged ones.
#pragma once

#include <random>
#include <string>
#include <string_view>

#include "kvml/mem_stream_buf.h"

namespace zmx::test {

class TextStream {
 public:
  explicit TextStream(std::string_view text);

  CStreamBuf& stream() { return stream_; }
  operator CStreamBuf&() { return stream_; }  // NOLINT(google-explicit-constructor): it stands in for one.

 private:
  std::string bytes_;
  CMemStreamBuf stream_;
};

std::string read_to_end(CStreamBuf& stream);

// Through both layers, as a panel's file is.
std::string compressed(std::string_view text);

// The text with a few of its numbers made extreme, and sometimes a byte changed or its end cut off.
std::string garbled(std::string text, std::mt19937& random);

}  // namespace zmx::test
