/*
 * Reads the address and port of an FTP data connection from six decimal numbers, taken in turn.
 */
#include "net/ftp_syntax.h"

#include "base/bytes.h"
#include "base/char_class.h"

namespace zmx {
namespace {

// Removes the digits it reads from the caller's view. The limit is checked at each digit, so a
// long number cannot overflow: "256" fails, "007" gives 7.
std::optional<u8> take_number(std::string_view& text) {
  if (text.empty() || !isdigit(text[0])) return std::nullopt;
  int value = 0;
  for (; !text.empty() && isdigit(text[0]); text.remove_prefix(1)) {
    value = value * 10 + digit_value(text[0]);
    if (value > 0xFF) return std::nullopt;
  }
  return static_cast<u8>(value);
}

}  // namespace

std::optional<sockaddr> ftp_parse_host_port(std::string_view text) {
  std::array<u8, 6> fields{};
  for (u8& field : fields) {
    if (&field != fields.data()) {
      if (!text.starts_with(',')) return std::nullopt;
      text.remove_prefix(1);
    }
    const std::optional<u8> number = take_number(text);
    if (!number) return std::nullopt;
    field = *number;
  }
  // The last two fields are the port's high and low byte: 4,1 is 1025.
  BigEndianReader in(fields);
  return sockaddr{.address = in.U32(), .port = in.U16()};
}

}  // namespace zmx
