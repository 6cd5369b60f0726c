/*
 * Holds the two locks and enforces their order: ARP inside the stack lock, never around it.
 * `net_locks_init` must run before any other call here.
 */
#include "net/stack_lock.h"

namespace zmx {
namespace {

lock_t stack;
lock_t arp;

}  // namespace

void net_locks_init() {
  lock_init(&stack);
  lock_init(&arp);
}

int net_lock(CallSite site) {
  // Taking the stack lock while holding the ARP lock could deadlock with a thread that takes them
  // in the proper order.
  lock_check_free(&arp, site);
  return lock_recursive(&stack, site);
}

void net_unlock(int token, CallSite site) {
  unlock(&stack, token, site);
  lock_check_free(&arp, site);
}

void net_lock_check(CallSite site) { lock_check(&stack, site); }
void net_lock_check_free(CallSite site) { lock_check_free(&stack, site); }
int net_lock_unwind(CallSite site) { return lock_unwind(&stack, site); }
void net_lock_rewind(int count, CallSite site) { lock_rewind(&stack, count, site); }

int arp_lock(CallSite site) { return lock_recursive(&arp, site); }
void arp_unlock(int token, CallSite site) { unlock(&arp, token, site); }
void arp_lock_check(CallSite site) { lock_check(&arp, site); }

}  // namespace zmx
