// Diagnostic printing by category. The mask starts from the boot environment's TRACE and is changed from the
// console; it is one word, read without a lock.
#pragma once

#include "arch/types.h"

namespace zmx {

enum TraceCategory : u32 {
  TRACE_TAKE = 0x1,
  TRACE_ETH_PORT_STATUS = 0x2,
  TRACE_FC_REDUNDANCY = 0x4,
  TRACE_FLINK = 0x8,
  TRACE_XPT_REDUNDANCY = 0x10,
  TRACE_OUT_OF_BUFFERS = 0x20,
  TRACE_FILE_SYSTEM = 0x40,
  TRACE_SNMP_FAN_TRAP = 0x80,
  TRACE_SC_LOGGING = 0x100,
  TRACE_FAN_SPEED = 0x200,
  TRACE_FRAME_SYNC_CHECK_50 = 0x400,
  TRACE_FRAME_SYNC_CHECK_60 = 0x800,
  TRACE_MISSED_SYNC_50 = 0x1000,
  TRACE_MISSED_SYNC_60 = 0x2000,
};

extern u32 trace_mask;

// Adds nothing to the text, not even a line end.
[[gnu::format(printf, 2, 3)]] void trace_printf(TraceCategory category, const char* format, ...);

}  // namespace zmx
