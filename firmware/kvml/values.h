// How the configuration readers turn a value's text into a number, an address or a row of a table. No text is
// an error: what cannot be read is 0, or no row.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

#include "base/numbers.h"

namespace zmx {

// The text of a value or of an object's argument.
class KvmlValue {
 public:
  constexpr explicit KvmlValue(const char* text) : text_(text) {}

  const char* Text() const { return text_; }
  s32 Number() const { return atol(text_); }
  bool Flag() const { return Number() != 0; }

  // The low bits of the number.
  u8 Byte() const { return static_cast<u8>(Number()); }
  u16 Word() const { return static_cast<u16>(Number()); }

  // Files count from 1. Zero and negative numbers come out beyond the end of every table.
  u32 Index() const { return static_cast<u32>(Number()) - 1; }
  u16 WordIndex() const { return static_cast<u16>(std::min<u32>(Index(), 0xFFFF)); }

  // A negative number is 0.
  u32 Count() const { return static_cast<u32>(std::max(Number(), s32{0})); }

  // Missing numbers are 0. a.b.c.d is a << 24 | b << 16 | c << 8 | d.
  u32 Address() const;

 private:
  const char* text_;
};

// Takes the digits at the front of the text and the one character that ends them. The number wraps.
u32 ParseDecimal(std::string_view& text);

// Up to four such numbers. Bytes for which the text has none stay as they were.
void ParseDottedIp(std::span<u8, 4> bytes, std::string_view text);

// The first row with this `name`, or null.
template <typename Table>
constexpr auto find_row(const Table& table, std::string_view name) -> decltype(std::data(table)) {
  for (const auto& row : table)
    if (row.name == name) return &row;
  return nullptr;
}

template <typename T>
struct Named {
  std::string_view name;
  T value;
};

// What the name stands for; zero, null or empty when it is not in the table.
template <typename Table>
constexpr auto value_named(const Table& table, std::string_view name) {
  const auto* row = find_row(table, name);
  return row != nullptr ? row->value : decltype(row->value){};
}

// A key of a file, and how its value is stored into a record.
template <typename Record>
using KvmlKey = Named<void (*)(Record& record, KvmlValue value)>;

// False when the key is not in the table. A null record, as for an index out of range, takes nothing.
template <typename Keys, typename Record>
bool apply_key(const Keys& keys, std::string_view key, Record* record, KvmlValue value) {
  const auto store = value_named(keys, key);
  if (store != nullptr && record != nullptr) store(*record, value);
  return store != nullptr;
}

// The entry, or null when the index is beyond the table.
template <typename Table>
constexpr auto* entry_at(Table& table, u32 index) {
  return index < table.size() ? &table[index] : nullptr;
}

}  // namespace zmx
