// 8.3 names: making them from long ones, showing them and matching them. No I/O.
#pragma once

#include <string_view>

#include "storage/fat/entry.h"

namespace zmx {

inline constexpr ShortName DOT_NAME = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
inline constexpr ShortName DOT_DOT_NAME = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
inline constexpr u32 MAX_NUMERIC_TAIL = 32768;

struct ShortNameBasis {
  ShortName name;
  bool lossy;  // A character was replaced. Cutting a name short does not count.
};

// Empty when the name has nothing but spaces and periods.
std::optional<ShortNameBasis> make_short_name(std::string_view name);

// The tail always ends the base, so a short one keeps its padding: "A_B   ~1".
ShortName with_numeric_tail(ShortName name, u32 number);

// The number that the base ends in; 0 without one.
u32 numeric_tail_of(const ShortName& name);

// "BASE.EXT", as a listing shows it.
BoundedString<12> short_name_text(const ShortName& name);

// Whether the name is that text, in either case.
bool short_name_reads_as(const ShortName& stored, std::string_view name);

// Also passes over what the name has beyond eight and three characters: cards written without long names
// rely on "system00.kvml" finding SYSTEM00.KVM.
bool short_name_matches(const ShortName& stored, std::string_view name);

u8 short_name_checksum(const ShortName& name);

}  // namespace zmx
