// Reads the fields of a Talvex line. Like a byte reader it fails for good at the first that is not there.
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/char_class.h"
#include "syscon/core_types.h"

namespace zmx {

class TalvexFields {
 public:
  explicit TalvexFields(std::string_view text) : rest_(text) {}

  bool Ok() const { return ok_; }
  bool AtEnd() const { return rest_.empty(); }
  bool AtDigit() const { return !AtEnd() && isdigit(rest_.front()); }
  std::string_view Rest() const { return rest_; }

  void Require(bool condition) { ok_ = ok_ && condition; }

  char Any() {
    Require(!AtEnd());
    if (AtEnd()) return '\0';
    const char character = rest_.front();
    rest_.remove_prefix(1);
    return character;
  }

  // Steps over the character, if it is next.
  bool Take(char character) { return rest_.starts_with(character) && Any() == character; }

  // Nothing when there is no letter; letters from P on stand for no level.
  std::optional<TLevel> ParseLevels() {
    const size_t count = std::min(rest_.find_first_not_of(LEVEL_LETTERS), rest_.size());
    const TLevel levels = levels_from_letters(rest_);
    rest_.remove_prefix(count);
    return count != 0 ? std::optional(levels) : std::nullopt;
  }

  // At most five digits, and at most 65535.
  u16 ParseDecimal() {
    Require(AtDigit());
    u32 value = 0;
    for (int digits = 0; digits < 5 && AtDigit(); ++digits) value = value * 10 + digit_value(Any());
    Require(value <= UINT16_MAX);
    return static_cast<u16>(value);
  }

  u32 ParseHex() {
    const auto at_digit = [this] { return !AtEnd() && digit_value(rest_.front()) < 16; };
    Require(at_digit());
    u32 value = 0;
    while (at_digit()) {
      Require(value >> 28 == 0);
      value = value << 4 | digit_value(Any());
    }
    return value;
  }

  // One that counts from 1 on the line, counted from 0.
  TSrcDest ParseOrdinal() {
    const u16 number = ParseDecimal();
    Require(number != 0 && number - 1 != SC_NONE);
    return number - 1;
  }

  TSrcDest ParseSource() {
    const u16 number = ParseDecimal();
    Require(number - 1 != SC_NONE);  // It must not pass for "none".
    return number == 0 ? SC_NONE : number - 1;
  }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace zmx
