// Watches the two video reference inputs: lights their LEDs, and chooses which of them feeds the 50 Hz and
// the 60 Hz timing. Only the background loop runs it.
#pragma once

#include <optional>

#include "arch/types.h"

namespace zmx {

// Called on every pass; it looks on every 25th.
void reference_status_update();

// Supplied by the router: the reference (0 is 50 Hz, 1 is 60 Hz) of timing plane 0-3 in the active frame
// configuration. Nothing while no router is published.
std::optional<u32> active_plane_reference(u32 plane);

}  // namespace zmx
