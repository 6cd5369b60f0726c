#include "base/numbers.h"

#include <algorithm>

#include "base/char_class.h"

namespace zmx {
namespace {

int last_error;

struct Number {
  bool negative = false;
  u64 magnitude = 0;  // Held at 2^32 once it is beyond 32 bits.
};

// Steps over a hexadecimal prefix, and settles base 0.
int take_prefix(const char*& at, int base) {
  if ((base == 0 || base == 16) && at[0] == '0' && tolower(at[1]) == 'x' && digit_value(at[2]) < 16) {
    at += 2;
    return 16;
  }
  if (base == 0) return at[0] == '0' ? 8 : 10;
  return base;
}

constexpr int MAX_BASE = 36;

// A base that is neither 0 nor 2 to 36 converts nothing, as in standard C.
Number scan(const char* text, const char** end, int base) {
  Number number;
  if (base < 0 || base == 1 || base > MAX_BASE) {
    if (end != nullptr) *end = text;
    return number;
  }
  const char* at = text;
  while (isspace(*at)) ++at;
  if (*at == '-' || *at == '+') number.negative = *at++ == '-';
  base = take_prefix(at, base);

  const char* const first_digit = at;
  for (; digit_value(*at) < base; ++at)
    number.magnitude = std::min(number.magnitude * base + digit_value(*at), u64{1} << 32);
  if (end != nullptr) *end = at == first_digit ? text : at;
  return number;
}

}  // namespace

int& errno_location() { return last_error; }

s32 strtol(const char* text, const char** end, int base) {
  const Number number = scan(text, end, base);
  const s64 value = static_cast<s64>(number.magnitude) * (number.negative ? -1 : 1);
  const s64 clamped = std::clamp<s64>(value, INT32_MIN, INT32_MAX);
  if (clamped != value) last_error = ERRNO_OUT_OF_RANGE;
  return static_cast<s32>(clamped);
}

u32 strtoul(const char* text, const char** end, int base) {
  const Number number = scan(text, end, base);
  if (number.magnitude > UINT32_MAX) {
    last_error = ERRNO_OUT_OF_RANGE;
    return UINT32_MAX;
  }
  const auto magnitude = static_cast<u32>(number.magnitude);
  return number.negative ? 0 - magnitude : magnitude;
}

}  // namespace zmx
