// One line of the Talvex protocol, as the core understands it. A kind uses only the fields that its comment
// names.
#pragma once

#include <array>

#include "base/bounded_string.h"
#include "syscon/core_types.h"

namespace zmx {

enum TTalvexKind : u8 {
  TALVEX_HEX = 1,                 // .#   value
  TALVEX_ACK,                     // .A
  TALVEX_ERROR,                   // .E
  TALVEX_TALLY,                   // .A   route
  TALVEX_UPDATE,                  // .U   route
  TALVEX_INTERROGATE,             // .I   route, without a source
  TALVEX_LOCK,                    // .B   lock, number; value for a state
  TALVEX_READ_NAME,               // .R   name_kind, index; name in the answer
  TALVEX_WRITE_NAME,              // .W   name_kind, index, name
  TALVEX_TAKE,                    // .S   route
  TALVEX_SALVO,                   // .F   number
  TALVEX_MULTI_TAKE,              // .M   line
  TALVEX_KEYWORD,                 // .& or .$   keyword
  TALVEX_POLL,                    // .P
  TALVEX_SALVO_LIST,              // .Q   salvo_list; number or route
  TALVEX_MULTI_INTERROGATE,       // .I   line
  TALVEX_MULTI_LOCK_INTERROGATE,  // .BI  line
};

// The sub-kinds, each in the order of its letters.
enum class TalvexLock : u8 { UNLOCK, LOCK, INTERROGATE, STATE };
inline constexpr std::string_view TALVEX_LOCK_LETTERS = "ULIA";

enum class TalvexName : u8 {
  DISPLAY_LEVEL,
  DISPLAY_SOURCE,
  DISPLAY_DESTINATION,
  SYSTEM_LEVEL,
  SYSTEM_SOURCE,
  SYSTEM_DESTINATION,
};
inline constexpr std::string_view TALVEX_NAME_LETTERS = "LSDMTE";

enum class TalvexSalvoList : u8 { CURRENT, RESET, ADD, DELETE, FIRE, LENGTH };
inline constexpr std::string_view TALVEX_SALVO_LIST_LETTERS = "CRSDFL";

inline constexpr u32 TALVEX_KEEP_ALIVE = 0x01;
inline constexpr u32 TALVEX_RECONFIGURE = 0x12;
inline constexpr u32 TALVEX_LOCKED = 255;
inline constexpr s32 TALVEX_NO_NUMBER = -1;

struct TalvexRoute {
  TSrcDest source = 0;
  TSrcDest destination = 0;
  TLevel levels = 0;

  bool operator==(const TalvexRoute&) const = default;
};

struct TalvexKeyword {
  static constexpr size_t MAX_ARGUMENTS = 10;

  std::string_view Name() const { return text.view().substr(0, text.view().find(',')); }

  // Runs on to the end of the text, commas included.
  const char* Argument(size_t n) const { return text.c_str() + argument_starts[n]; }

  BoundedString<63> text{};
  u8 argument_count = 0;
  std::array<u8, MAX_ARGUMENTS> argument_starts{};
};

struct TTalvexMessage {
  TTalvexKind kind{};
  std::string_view line{};  // The caller's text, from which a list is read later.

  TalvexRoute route{};  // Counts from 0; no source is SC_NONE.
  TalvexLock lock{};
  TalvexName name_kind{};
  TalvexSalvoList salvo_list{};
  s32 number = TALVEX_NO_NUMBER;  // As on the wire, so it counts from 1.
  u32 value = 0;
  u16 index = 0;  // Counts from 0.
  BoundedString<19> name{};
  TalvexKeyword keyword{};
};

// The lock messages of a destination that counts from 0.
constexpr TTalvexMessage talvex_lock_message(TalvexLock lock, TSrcDest dest) {
  return {.kind = TALVEX_LOCK, .lock = lock, .number = dest + 1};
}
constexpr TTalvexMessage talvex_lock_request(TSrcDest dest, bool locked) {
  return talvex_lock_message(locked ? TalvexLock::LOCK : TalvexLock::UNLOCK, dest);
}
constexpr TTalvexMessage talvex_lock_state(TSrcDest dest, bool locked) {
  TTalvexMessage message = talvex_lock_message(TalvexLock::STATE, dest);
  message.value = locked ? TALVEX_LOCKED : 0;
  return message;
}

}  // namespace zmx
