// The lines of the Talvex protocol as the core speaks it: a full stop, a command letter, fields, and a
// carriage return. It keeps no state and does no I/O.
#pragma once

#include <optional>
#include <span>

#include "syscon/config/name_table.h"
#include "syscon/config/sc_config.h"

namespace zmx {

enum TTalvexKind : u8 {
  TALVEX_HEX = 1,
  TALVEX_ACK,
  TALVEX_ERROR,
  TALVEX_TALLY,
  TALVEX_UPDATE,
  TALVEX_INTERROGATE,
  TALVEX_LOCK,
  TALVEX_READ_NAME,
  TALVEX_WRITE_NAME,
  TALVEX_TAKE,
  TALVEX_SALVO,
  TALVEX_MULTI_TAKE,
  TALVEX_KEYWORD,
  TALVEX_POLL,
  TALVEX_SALVO_LIST,
  TALVEX_MULTI_INTERROGATE,
  TALVEX_MULTI_LOCK_INTERROGATE,
};

inline constexpr u32 TALVEX_KEEP_ALIVE = 0x01;
inline constexpr u32 TALVEX_RECONFIGURE = 0x12;
inline constexpr u32 TALVEX_LOCKED = 255;

struct TTalvexMessage {
  TTalvexKind kind;
  char letter = 0;  // The one after "B", "Q", "R" or "W".

  // From 0, though they travel from 1. Source 0 on the line is SC_NONE.
  TSrcDest source = 0;
  TSrcDest destination = 0;  // For names, the index.
  TLevel levels = 0;

  // As it travels: the value of ".#", a lock's state, or a salvo's number.
  std::optional<u32> number = std::nullopt;

  // A name; a keyword with its arguments; or the list of a message about many destinations. It points into
  // the line.
  std::string_view text = {};
};

// The numbers in a list are as they travel.
using TalvexItem = TScSalvo::Crosspoint;
using TalvexLine = BoundedString<63>;

class CTalvexCodec {
 public:
  CTalvexCodec() = delete;

  // The line comes without its carriage return. Most forms ignore what follows their last field.
  static std::optional<TTalvexMessage> ParseMessage(std::string_view line);

  // With the carriage return. Empty for a kind that is never sent.
  static TalvexLine FormatMessage(const TTalvexMessage& message);

  // Each takes a message's text, and returns the part of `items` that it filled. A take is refused when its
  // list does not fit; the others stop there.
  using Items = std::optional<std::span<TalvexItem>>;
  static Items ParseMultiTake(std::span<TalvexItem> items, std::string_view list);
  static Items ParseMultiInterrogate(std::span<TalvexItem> items, std::string_view list);
  static Items ParseMultiLock(std::span<TalvexItem> items, std::string_view list);
};

}  // namespace zmx
