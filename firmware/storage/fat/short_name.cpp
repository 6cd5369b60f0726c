#include "storage/fat/short_name.h"

#include <algorithm>
#include <bit>

#include "base/bytes.h"
#include "base/char_class.h"

namespace zmx {
namespace {

constexpr size_t BASE_LENGTH = 8;
constexpr u8 STANDS_FOR_DELETED_MARK = 0x05;
constexpr std::string_view PUNCTUATION = "$%'-_@~`!(){}^#&";

// The texts before the first period and after it.
struct Halves {
  std::string_view base;
  std::string_view rest;
};

Halves split_at_period(std::string_view name) {
  const size_t period = name.find('.');
  if (period == std::string_view::npos) return {name, {}};
  return {name.substr(0, period), name.substr(period + 1)};
}

u8 upper(char c) { return static_cast<u8>(toupper(static_cast<u8>(c))); }

bool is_storable(char c) {
  return static_cast<u8>(c) >= 0x80 || isalnum(c) || PUNCTUATION.find(c) != std::string_view::npos;
}

// Fills a padded field, and says whether a character had to be replaced.
bool convert(std::string_view text, std::span<u8> field) {
  bool lossy = false;
  size_t length = 0;
  for (const char c : text) {
    if (c == ' ' || length == field.size()) continue;
    lossy |= !is_storable(c);
    field[length++] = is_storable(c) ? upper(c) : '_';
  }
  return lossy;
}

void escape_first_byte(ShortName& name) {
  if (name[0] == FatEntry::DELETED_MARK) name[0] = STANDS_FOR_DELETED_MARK;
}

ShortName blank_name() {
  ShortName name;
  name.fill(' ');
  return name;
}

std::string_view without_padding(std::span<const u8> field) {
  const std::string_view text = text_of(field);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

std::optional<ShortNameBasis> make_short_name(std::string_view name) {
  const size_t start = name.find_first_not_of(" .");
  if (start == std::string_view::npos) return std::nullopt;
  const auto [base, rest] = split_at_period(name.substr(start));
  const std::string_view extension = rest.substr(rest.rfind('.') + 1);  // All of it without another period.

  ShortNameBasis basis{.name = blank_name(), .lossy = false};
  basis.lossy |= convert(base, std::span(basis.name).first(BASE_LENGTH));
  basis.lossy |= convert(extension, std::span(basis.name).subspan(BASE_LENGTH));
  escape_first_byte(basis.name);
  return basis;
}

ShortName with_numeric_tail(ShortName name, u32 number) {
  size_t at = BASE_LENGTH;
  for (; number != 0; number /= 10) name[--at] = static_cast<u8>('0' + number % 10);
  name[at - 1] = '~';
  return name;
}

u32 numeric_tail_of(const ShortName& name) {
  u32 number = 0;
  for (size_t i = 0; i < BASE_LENGTH; ++i) number = isdigit(name[i]) ? number * 10 + (name[i] - '0') : 0;
  return number;
}

BoundedString<12> short_name_text(const ShortName& name) {
  BoundedString<12> text(without_padding(std::span(name).first(BASE_LENGTH)));
  const std::string_view extension = without_padding(std::span(name).subspan(BASE_LENGTH));
  if (!extension.empty()) {
    text.Append('.');
    text.Append(extension);
  }
  return text;
}

bool short_name_reads_as(const ShortName& stored, std::string_view name) {
  return std::ranges::equal(short_name_text(stored).view(), name, {}, upper, upper);
}

bool short_name_matches(const ShortName& stored, std::string_view name) {
  if (short_name_reads_as(stored, name)) return true;
  const auto [base, extension] = split_at_period(name);
  ShortName wanted = blank_name();
  std::ranges::transform(base.substr(0, BASE_LENGTH), wanted.begin(), upper);
  std::ranges::transform(extension.substr(0, wanted.size() - BASE_LENGTH), &wanted[BASE_LENGTH], upper);
  escape_first_byte(wanted);
  return wanted == stored;
}

u8 short_name_checksum(const ShortName& name) {
  u8 sum = 0;
  for (const u8 byte : name) sum = static_cast<u8>(std::rotr(sum, 1) + byte);
  return sum;
}

}  // namespace zmx
