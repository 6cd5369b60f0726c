/*
 * Passes ownership from thread to thread without a moment in which the mutex is free. An
 * uncontended obtain is one atomic exchange in the calling thread; a contended one, and each
 * release, goes through a system call to the critical half. There a blocked thread queues a record
 * by priority, and the release makes the first in the queue the owner before waking it.
 */
#include "kernel/mutex.h"

#include "base/assert.h"
#include "kernel/print.h"
#include "kernel/scheduler.h"

namespace zmx {
namespace {

// Lives on the blocked thread's stack.
struct Waiter : DLLIST_NODE {
  kthread* thread;
};

// A lower number is more urgent: a newcomer of priority 3 against a waiter of 7 gives 4 and goes
// ahead. Equal priorities give 0, so the newcomer does not pass.
int more_urgent_first(const DLLIST_NODE& node, const DLLIST_NODE& existing) {
  return static_cast<const Waiter&>(existing).thread->priority -
         static_cast<const Waiter&>(node).thread->priority;
}

}  // namespace

kthread_mutex::kthread_mutex() { kthread_mutex_init(this); }

void kthread_mutex_init(kthread_mutex* mutex) {
  DLLIST_init(&mutex->waiters);
  mutex->owner = nullptr;
}

void kthread_obtain_internal(kthread_mutex* mutex, bool verbose) {
  kthread* const caller = kthread_current();
  kthread* owner = nullptr;
  if (__atomic_compare_exchange_n(&mutex->owner, &owner, caller, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return;
  // The failed exchange has stored the present owner in `owner`.
  if (owner == caller) panic("%s: already owns mutex %p\n", __func__, mutex);
  cpu::system_call(cpu::SYSTEM_CALL_OBTAIN_MUTEX, mutex, verbose);
}

void kthread_obtain_critical(kthread_mutex* mutex, bool verbose) {
  kthread* const caller = kthread_current();
  // Tested again, since the owner may have released the mutex between the failed exchange and the
  // system call.
  if (mutex->owner == nullptr) {
    mutex->owner = caller;
    return;
  }
  if (mutex->owner == caller) panic("%s: already owns mutex %p\n", __func__, mutex);

  Waiter waiter{{}, caller};
  DLLIST_insert(&mutex->waiters, &waiter, more_urgent_first);
  const char* const owner_name = mutex->owner->name.c_str();
  if (verbose)
    kprintf("%s: %p: about to block %s for %s\n", __func__, mutex, caller->name.c_str(), owner_name);
  BoundedString<63> reason;
  reason.Format("on %p for %s", mutex, owner_name);
  kthread_set_block_reason(caller, reason.c_str());
  // No second try follows the wait, as the releasing thread has already entered this one as owner.
  reschedule(Schedule::BLOCK);
}

void kthread_release(kthread_mutex* mutex, bool verbose) {
  cpu::system_call(cpu::SYSTEM_CALL_RELEASE_MUTEX, mutex, verbose);
}

void kthread_release_critical(kthread_mutex* mutex, bool verbose) {
  kthread* const caller = kthread_current();
  if (mutex->owner != caller)
    panic("%s: doesn't own mutex %p (%p does, not %p)\n", __func__, mutex, mutex->owner, caller);
  if (DLLIST_empty(&mutex->waiters)) {
    mutex->owner = nullptr;
    return;
  }

  kthread* const next = static_cast<Waiter*>(DLLIST_REMHEAD(&mutex->waiters))->thread;
  if (verbose)
    kprintf("%s: %p: switching ownership to %s from %s\n", __func__, mutex, next->name.c_str(),
            caller->name.c_str());
  // The owner goes from one thread to the next without being null, so the atomic exchange of a
  // third thread cannot slip in.
  mutex->owner = next;
  kthread_make_runnable(next);
  reschedule(Schedule::PREEMPT);
}

}  // namespace zmx
