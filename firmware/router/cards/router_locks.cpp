/*
 * Gives each of four recursive locks a pair of functions by purpose. The router pair covers two of
 * them, the router state and the card objects, so its holder may also use what the card lock
 * guards.
 */
#include "router/cards/router_locks.h"

#include "net/lock.h"

namespace zmx {
namespace {

lock_t config;
lock_t crosspoints;
lock_t router_state;
lock_t card_objects;

void take(lock_t& lock, CallSite site = CallSite::Here()) { lock_recursive(&lock, site); }
void release(lock_t& lock, CallSite site = CallSite::Here()) { unlock(&lock, lock.depth - 1, site); }

}  // namespace

void config_lock() { take(config); }
void config_unlock() { release(config); }

void xpt_lock() { take(crosspoints); }
void xpt_unlock() { release(crosspoints); }

void card_lock() { take(card_objects); }
void card_unlock() { release(card_objects); }

void router_lock() {
  // State before cards: a thread that holds only the card lock must not call this, or two threads
  // could each wait for the other's lock.
  take(router_state);
  take(card_objects);
}

void router_unlock() {
  release(router_state);
  release(card_objects);
}

void router_locks_init() {
  for (lock_t* lock : {&config, &crosspoints, &router_state, &card_objects}) lock_init(lock);
}

}  // namespace zmx
