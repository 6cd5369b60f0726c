// The ASCII character classes. Any value may be asked about: the end-of-file -1, and the bytes from 0x80
// whether `char` is signed or not, belong to no class.
#pragma once

namespace zmx {

constexpr bool isupper(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool islower(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool isdigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isspace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isalpha(int c) { return isupper(c) || islower(c); }
constexpr bool isalnum(int c) { return isalpha(c) || isdigit(c); }
constexpr bool isprint(int c) { return c >= ' ' && c <= '~'; }
constexpr int toupper(int c) { return islower(c) ? c - 'a' + 'A' : c; }
constexpr int tolower(int c) { return isupper(c) ? c - 'A' + 'a' : c; }

// The value of a digit of any base up to 36; NOT_A_DIGIT, which is beyond every base, otherwise.
inline constexpr int NOT_A_DIGIT = 36;
constexpr int digit_value(int c) {
  if (isdigit(c)) return c - '0';
  return isalpha(c) ? tolower(c) - 'a' + 10 : NOT_A_DIGIT;
}

}  // namespace zmx
