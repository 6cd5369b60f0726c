// The console's video self tests. They make real takes between two inputs, and check that each output has its
// route and shows the standard of its input. They block the caller, and leave the last routes in place.
#pragma once

#include "arch/types.h"

namespace zmx {

class CZMXRouter;

// Checks outputs `first` to `last`. False only when a video error stopped it.
bool video_path_check(CZMXRouter& router, u16 first, u16 last, u16 inputA, u16 inputB, bool stopOnVideoError);

// Routes the inputs to all destinations, in alternating blocks of growing size.
void video_path_test(CZMXRouter& router, u16 inputA, u16 inputB, bool stopOnVideoError);

// Routes one input to each output of the range in turn, and the other to the rest of it.
void system_mapping_test(CZMXRouter& router, u16 inputA, u16 inputB, u16 first, u16 last);

}  // namespace zmx
