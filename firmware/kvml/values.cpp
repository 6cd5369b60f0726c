#include "kvml/values.h"

#include <array>

#include "base/bytes.h"
#include "base/char_class.h"

namespace zmx {

u32 KvmlValue::Address() const {
  std::array<u8, 4> bytes{};
  ParseDottedIp(bytes, text_);
  return load_be32(bytes.data());
}

u32 ParseDecimal(std::string_view& text) {
  u32 number = 0;
  while (!text.empty()) {
    const char c = text.front();
    text.remove_prefix(1);
    if (!isdigit(c)) break;
    number = number * 10 + static_cast<u32>(digit_value(c));
  }
  return number;
}

void ParseDottedIp(std::span<u8, 4> bytes, std::string_view text) {
  for (u8& byte : bytes)
    if (!text.empty()) byte = static_cast<u8>(ParseDecimal(text));
}

}  // namespace zmx
