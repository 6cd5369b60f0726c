// The two video references: their inputs, and the frame counts by which both controllers and the cards agree
// on when to switch. The counts are written by the FPGA's interrupt thread and read without a lock.
#pragma once

#include <optional>

#include "router/take/route_types.h"

namespace zmx {

// The FPGA's count or, when that has stood still for three seconds, our own.
u16 get_ref_frame(TSwitchReference reference);
inline u16 get_ref50_frame() { return get_ref_frame(REFERENCE_50HZ); }
inline u16 get_ref60_frame() { return get_ref_frame(REFERENCE_60HZ); }

// A frame has begun. For the interrupt thread.
void count_reference_frame(TSwitchReference reference);

// Sets our own counts to the partner's. A count must be one that its reference has, or NO_FRAME_COUNT.
inline constexpr u32 NO_FRAME_COUNT = 255;
void check_reference_mismatch(u32 count_50, u32 count_60);

void frame_sync_set_master(bool master);

inline constexpr u32 REFERENCE_INPUTS = 2;

struct ReferenceInput {
  bool present;
  bool locked;
  bool supported;
  u32 standard;
};
ReferenceInput reference_input(u32 input);

// Null for a code that names none.
const char* reference_standard_name(u32 standard);

void print_references();

}  // namespace zmx
