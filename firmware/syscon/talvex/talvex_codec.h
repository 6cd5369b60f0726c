// The core's one parser and formatter of Talvex lines. It keeps no state and does no I/O, so any thread may
// call it. A line is parsed without its carriage return, and formatted with it.
#pragma once

#include <optional>
#include <span>

#include "syscon/talvex/talvex_message.h"

namespace zmx {

// Room for any line that the core sends.
using TalvexText = BoundedString<127>;

class CTalvexCodec {
 public:
  // The items that a list filled. Their numbers are as on the wire, and so count from 1.
  using List = std::optional<std::span<const TalvexRoute>>;

  CTalvexCodec() = delete;

  // Characters after the last field are ignored, except where they would begin a list or follow a lock.
  static std::optional<TTalvexMessage> ParseMessage(std::string_view line);

  // Empty for a message that the core never sends.
  static TalvexText FormatMessage(const TTalvexMessage& message);

  // Each takes the whole line. A list with more destinations than `items` holds is refused.
  static List ParseMultiTake(std::span<TalvexRoute> items, std::string_view line);
  static List ParseMultiInterrogate(std::span<TalvexRoute> items, std::string_view line);
  static List ParseMultiLock(std::span<TalvexRoute> items, std::string_view line);
};

}  // namespace zmx
