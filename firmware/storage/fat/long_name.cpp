/*
 * Converts between a long name and the directory entries that carry it. make_long_name_part fills
 * one entry; LongName takes them back in directory order, from the highest ordinal down to 1, and
 * gives out characters only after part 1.
 */
#include "storage/fat/long_name.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/char_class.h"

namespace zmx {
namespace {

constexpr u8 LAST_PART = 0x40;  // Added to the highest ordinal.
constexpr size_t CHECKSUM_OFFSET = 13;
constexpr u8 CHARACTER_OFFSETS[LONG_NAME_PART_LENGTH] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
constexpr u16 PADDING = 0xFFFF;

}  // namespace

FatEntry make_long_name_part(std::string_view name, u32 ordinal, u8 checksum) {
  FatEntry part;
  part.bytes[0] = static_cast<u8>(ordinal == long_name_part_count(name) ? ordinal | LAST_PART : ordinal);
  part.bytes[FatEntry::ATTRIBUTES_OFFSET] = FAT_ATTR_LONG_NAME;
  part.bytes[CHECKSUM_OFFSET] = checksum;
  size_t at = (ordinal - 1) * LONG_NAME_PART_LENGTH;
  for (const u8 offset : CHARACTER_OFFSETS) {
    // In a name of 15 characters, part 2 holds two characters, a zero and ten paddings. A name of
    // exactly 13 gets no zero.
    const u16 after_the_name = at == name.size() ? 0 : PADDING;
    store_le16(&part.bytes[offset], at < name.size() ? static_cast<u8>(name[at]) : after_the_name);
    ++at;
  }
  return part;
}

bool LongName::Add(const FatEntry& part) {
  const u32 ordinal = part.bytes[0] & ~u32{LAST_PART};
  const bool begins = (part.bytes[0] & LAST_PART) != 0;
  const u8 checksum = part.bytes[CHECKSUM_OFFSET];
  const bool foreign = !begins && lowest_ordinal_ != 0 && checksum != checksum_;
  // The name is dropped in all these cases, but only a foreign checksum is reported.
  if (foreign || ordinal == 0 || ordinal > MAX_PARTS || (!begins && ordinal + 1 != lowest_ordinal_)) {
    Clear();
    return !foreign;
  }
  size_t at = (ordinal - 1) * LONG_NAME_PART_LENGTH;
  for (const u8 offset : CHARACTER_OFFSETS) characters_[at++] = load_le16(&part.bytes[offset]);
  // Ends a name that fills its last part. With 20 parts this is index 260, the array's last.
  if (begins) characters_[at] = 0;
  checksum_ = checksum;
  lowest_ordinal_ = ordinal;
  return true;
}

std::span<const u16> LongName::Characters() const {
  if (lowest_ordinal_ != 1) return {};
  return {characters_.begin(), std::ranges::find(characters_, 0)};
}

bool LongName::Matches(std::string_view name) const {
  return std::ranges::equal(Characters(), name, [](u16 stored, char wanted) {
    return toupper(stored) == toupper(static_cast<u8>(wanted));
  });
}

}  // namespace zmx
