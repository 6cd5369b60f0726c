// Reads the fields of a Talvex line. It cannot run past the end: the first field that is missing or out of
// range makes `Ok()` false for good, and later fields are 0.
#pragma once

#include <limits>

#include "base/char_class.h"
#include "syscon/core_types.h"

namespace zmx {

class TalvexCursor {
 public:
  constexpr explicit TalvexCursor(std::string_view text) : rest_(text) {}

  constexpr bool Ok() const { return ok_; }
  constexpr bool AtEnd() const { return rest_.empty(); }
  constexpr bool AtDigit() const { return !AtEnd() && isdigit(rest_.front()); }
  constexpr bool AtLevel() const { return !AtEnd() && isupper(rest_.front()); }
  constexpr std::string_view Rest() const { return rest_; }

  constexpr void Require(bool condition) {
    if (condition) return;
    ok_ = false;
    rest_ = {};
  }

  // Takes the character if it is next.
  constexpr bool Accept(char character) {
    if (!rest_.starts_with(character)) return false;
    Take();
    return true;
  }
  constexpr void Expect(char character) { Require(Accept(character)); }

  constexpr char ParseCharacter() {
    Require(!AtEnd());
    return ok_ ? Take() : '\0';
  }

  // The sub-kind whose letter is next.
  template <typename Kind>
  constexpr Kind ParseLetter(std::string_view letters) {
    const size_t place = letters.find(ParseCharacter());
    Require(place != std::string_view::npos);
    return static_cast<Kind>(ok_ ? place : 0);
  }

  // There may be none.
  constexpr TLevel ParseLevels() {
    const TLevel levels = levels_from_letters(rest_);
    while (AtLevel()) Take();
    return levels;
  }

  // A sixth digit is not part of the number.
  constexpr u16 ParseDecimal() {
    constexpr int MAX_DIGITS = 5;
    Require(AtDigit());
    u32 value = 0;
    for (int digits = 0; digits < MAX_DIGITS && AtDigit(); ++digits) value = value * 10 + TakeDigit();
    Require(value <= std::numeric_limits<u16>::max());
    return ok_ ? static_cast<u16>(value) : 0;
  }

  // A decimal that counts from 1.
  constexpr u16 ParseOrdinal() {
    const u16 number = ParseDecimal();
    Require(number != 0);
    return number;
  }

  // The same, given as one that counts from 0.
  constexpr u16 ParseIndex() { return static_cast<u16>(ParseOrdinal() - 1); }

  constexpr u32 ParseHex() {
    Require(AtHexDigit());
    u64 value = 0;
    while (AtHexDigit()) {
      value = value << 4 | TakeDigit();
      Require(value <= std::numeric_limits<u32>::max());
    }
    return ok_ ? static_cast<u32>(value) : 0;
  }

 private:
  constexpr bool AtHexDigit() const { return !AtEnd() && digit_value(rest_.front()) < 16; }
  constexpr u32 TakeDigit() { return static_cast<u32>(digit_value(Take())); }
  constexpr char Take() {
    const char character = rest_.front();
    rest_.remove_prefix(1);
    return character;
  }

  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace zmx
