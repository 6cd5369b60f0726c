// What a stranger on the wire cannot see to the tick: the times at which frames arrive, stirred into a pool
// as they come. Keys are drawn from it. Under the stack lock.
#pragma once

#include "arch/types.h"

namespace zmx {

void net_stir_entropy(u64 time_base);

// The pool as it stands.
u64 net_entropy();

}  // namespace zmx
