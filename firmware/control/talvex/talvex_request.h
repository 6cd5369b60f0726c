// Reads the requests of the Talvex protocol: lines from "." to a carriage return, with numbers from 1.
// No I/O and no state. What comes out counts from 0 and is in range.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/bounded_string.h"
#include "router/take/route_types.h"

namespace zmx {

// Level n is the n-th letter.
inline constexpr std::string_view TALVEX_LEVEL_LETTERS = "VABCDEFG";

using TalvexLevelText = BoundedString<TALVEX_LEVEL_LETTERS.size()>;
TalvexLevelText talvex_level_text(u16 level_bits);

struct TalvexRequest {
  enum class Kind {
    ACKNOWLEDGEMENT,    // .A  .E
    PING,               // .#01
    RELOAD,             // .#12
    LOCK,               // .BL7
    UNLOCK,             // .BU7
    INTERROGATE_LOCK,   // .BI7
    INTERROGATE,        // .IV12
    LIST_ROUTES,        // .LV12,-
    LIST_DESTINATIONS,  // .LV12,5
    TAKE,               // .SV12,5
    MULTI_TAKE,         // .M, whose rest is for `parse_talvex_multi_take`.
  };

  Kind kind;
  u16 level_bits = 0;
  TSrcDest destination = 0;  // Where a list starts.
  TSrcDest source = 0;
};

// Nothing for an invalid line.
std::optional<TalvexRequest> parse_talvex_request(std::string_view line);

struct TalvexTakeList {
  static constexpr size_t CAPACITY = MAX_ZMX_TOTAL_OUTPUTS;

  size_t count = 0;
  std::array<TSrcDest, CAPACITY> destinations{};
  std::array<TSrcDest, CAPACITY> sources{};
  std::array<u16, CAPACITY> level_bits{};
};

// Such as ".MV1-3+A7,5+6,V9,1". False for an invalid line. Entries beyond the list's room are checked, and
// left out.
bool parse_talvex_multi_take(std::string_view line, TalvexTakeList& takes);

}  // namespace zmx
