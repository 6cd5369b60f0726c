// The trace lines of the Router-Link master.
#pragma once

#include "syscon/config/sc_config.h"
#include "syscon/debug_flags.h"

// The format prints the four numbers of the address.
#define RLINK_TRACE_DEVICE(format, address)                                                            \
  ::zmx::sc_debug_printf(::zmx::SC_DEBUG_RLINK, format "\n", (address)[0], (address)[1], (address)[2], \
                         (address)[3])
