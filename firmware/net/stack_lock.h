// The two locks of the stack. The stack lock guards all protocol state; the ARP lock, which guards the ARP
// table, is taken inside it or alone. Both are recursive.
#pragma once

#include "net/lock.h"

namespace zmx {

void net_locks_init();

// Both panic if the caller holds the ARP lock.
int net_lock(CallSite site = CallSite::Here());
void net_unlock(int token, CallSite site = CallSite::Here());

void net_lock_check(CallSite site = CallSite::Here());
void net_lock_check_free(CallSite site = CallSite::Here());
int net_lock_unwind(CallSite site = CallSite::Here());
void net_lock_rewind(int count, CallSite site = CallSite::Here());

int arp_lock(CallSite site = CallSite::Here());
void arp_unlock(int token, CallSite site = CallSite::Here());
void arp_lock_check(CallSite site = CallSite::Here());

class [[nodiscard]] StackLock : Pinned {
 public:
  explicit StackLock(CallSite site = CallSite::Here()) : site_(site), token_(net_lock(site)) {}
  ~StackLock() { net_unlock(token_, site_); }

 private:
  const CallSite site_;
  const int token_;
};

// Lets go of every level of the stack lock for a scope, around a wait or a long copy.
class [[nodiscard]] StackUnlock : Pinned {
 public:
  explicit StackUnlock(CallSite site = CallSite::Here()) : site_(site), count_(net_lock_unwind(site)) {}
  ~StackUnlock() { net_lock_rewind(count_, site_); }

 private:
  const CallSite site_;
  const int count_;
};

class [[nodiscard]] ArpLock : Pinned {
 public:
  explicit ArpLock(CallSite site = CallSite::Here()) : site_(site), token_(arp_lock(site)) {}
  ~ArpLock() { arp_unlock(token_, site_); }

 private:
  const CallSite site_;
  const int token_;
};

}  // namespace zmx
