// The core's own diagnostic switches, apart from the controller's `trace_mask`. One word, changed from the
// core's console and read without a lock.
#pragma once

#include "arch/types.h"

namespace zmx {

// Bit n of the word enables category n.
enum ScDebugCategory : u32 {
  SC_DEBUG_CONFIGURATION,
  SC_DEBUG_TAKE,
  SC_DEBUG_UPDATE,
  SC_DEBUG_TLINK_DUMB,
  SC_DEBUG_TLINK_SLAVE,
  SC_DEBUG_RLINK,
  SC_DEBUG_RLINK_CLIENT,
  SC_DEBUG_TLINK_TMC,
};

inline constexpr const char* ScDebugCategoryNames[] = {
    "Configuration", "TAKE",  "UPDATE",       "Tlink Dumb",
    "Tlink Slave",   "Rlink", "Rlink Client", "Tlink TMC Router Protocol"};

extern u32 ScDebugFlags;

inline bool sc_debug_enabled(ScDebugCategory category) { return (ScDebugFlags >> category & 1) != 0; }

// Prints to the console while the category is enabled.
[[gnu::format(printf, 2, 3)]] void sc_debug_printf(ScDebugCategory category, const char* format, ...);

}  // namespace zmx
