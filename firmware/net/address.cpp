#include "net/address.h"

#include "base/bytes.h"
#include "base/char_class.h"
#include "base/numbers.h"

namespace zmx {
namespace {

constexpr size_t MAX_LIST_BYTES = 6;

AddressText shared_text;

}  // namespace

bool parse_byte_list(const char* text, std::span<u8> bytes, char separator, int base) {
  std::array<u8, MAX_LIST_BYTES> fields{};
  const size_t count = std::min(bytes.size(), fields.size());
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && *text++ != separator) return false;
    const char* end = text;
    const u32 value = strtoul(text, &end, base);
    if (end == text || value > 0xFF) return false;
    fields[i] = static_cast<u8>(value);
    text = end;
  }
  std::copy_n(fields.begin(), count, bytes.begin());
  return true;
}

std::optional<in_addr> parse_dotted_quad(const char* text) {
  std::array<u8, sizeof(in_addr)> bytes{};
  if (!parse_byte_list(text, bytes, '.', 10)) return std::nullopt;
  return load_be32(bytes.data());
}

std::optional<MacAddress> parse_mac_address(const char* text) {
  MacAddress mac{};
  if (!parse_byte_list(text, mac, ':', 16)) return std::nullopt;
  return mac;
}

in_addr inet_addr_host(const char* text) {
  in_addr address = 0;
  for (const int shift : {24, 16, 8, 0}) {
    u32 field = 0;
    while (isdigit(*text)) field = field * 10 + static_cast<u32>(digit_value(*text++));
    address += field << shift;
    if (*text++ == '\0') break;
  }
  return address;
}

AddressText dotted_quad(in_addr address) {
  AddressText text;
  text.Format("%u.%u.%u.%u", address >> 24, address >> 16 & 0xFF, address >> 8 & 0xFF, address & 0xFF);
  return text;
}

const char* inet_ntoa_static(in_addr address) {
  shared_text = dotted_quad(address);
  return shared_text.c_str();
}

}  // namespace zmx
