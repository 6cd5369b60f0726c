// The router's four locks. All are recursive and usable from the start, also in upgrade mode.
//
// Order, outermost first: configuration or crosspoint, then router state, then card objects. The route
// store's own mutexes come inside any of them.
#pragma once

#include "base/scope_guard.h"

namespace zmx {

// Activation of a frame configuration against the thread that loads it.
void config_lock();
void config_unlock();

// Takes, refreshes, crosspoint writes and redundancy checks.
void xpt_lock();
void xpt_unlock();

// The router state and, with it, the card objects.
void router_lock();
void router_unlock();

// What the card objects publish for other threads.
void card_lock();
void card_unlock();

template <void (&LOCK)(), void (&UNLOCK)()>
class [[nodiscard]] ScopedRouterLock : Pinned {
 public:
  ScopedRouterLock() { LOCK(); }
  ~ScopedRouterLock() { UNLOCK(); }
};

using ConfigLock = ScopedRouterLock<config_lock, config_unlock>;
using XptLock = ScopedRouterLock<xpt_lock, xpt_unlock>;
using RouterLock = ScopedRouterLock<router_lock, router_unlock>;
using CardLock = ScopedRouterLock<card_lock, card_unlock>;

// Frees all four. Called once, before the F-Link thread exists.
void router_locks_init();

}  // namespace zmx
