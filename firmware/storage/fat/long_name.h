// Long names, which lie in parts of 13 characters before their 8.3 entry, the last part first. No I/O.
#pragma once

#include <string_view>

#include "storage/fat/entry.h"

namespace zmx {

inline constexpr size_t FAT_MAX_NAME = 255;
inline constexpr u32 LONG_NAME_PART_LENGTH = 13;

constexpr u32 long_name_part_count(std::string_view name) {
  return (static_cast<u32>(name.size()) + LONG_NAME_PART_LENGTH - 1) / LONG_NAME_PART_LENGTH;
}

// Ordinals count from 1. Each byte of the name becomes one character.
FatEntry make_long_name_part(std::string_view name, u32 ordinal, u8 checksum);

// Puts a name together from the parts met in a directory. Parts out of order give no name.
class LongName {
 public:
  // False when the part carries another checksum than those before it.
  bool Add(const FatEntry& part);
  void Clear() { lowest_ordinal_ = 0; }

  // Empty unless every part was met.
  std::span<const u16> Characters() const;
  u8 checksum() const { return checksum_; }

  // ASCII letters match in either case, every other character exactly.
  bool Matches(std::string_view name) const;

 private:
  static constexpr u32 MAX_PARTS = 20;

  std::array<u16, MAX_PARTS * LONG_NAME_PART_LENGTH + 1> characters_{};
  u32 lowest_ordinal_ = 0;  // Of the parts so far; 0 without any.
  u8 checksum_ = 0;
};

}  // namespace zmx
