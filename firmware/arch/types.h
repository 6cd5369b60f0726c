// The fixed-width integers of the firmware. `long` and plain `char` differ between the targets, so nothing
// that goes on a wire or into a memory is declared with them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zmx {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = unsigned long long;  // The type that "%qu" takes, on every target.
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = long long;

using std::size_t;
using std::uintptr_t;

}  // namespace zmx
