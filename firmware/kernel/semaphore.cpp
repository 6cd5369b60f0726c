#include "kernel/semaphore.h"

#include <array>
#include <new>

#include "base/assert.h"
#include "kernel/critical_section.h"
#include "kernel/scheduler.h"

namespace zmx {
namespace {

constexpr u32 SEMAPHORE_MAGIC = 0xDEADBEEF;

u32 integrity_of(const semaphore* sema) {
  return static_cast<u32>(reinterpret_cast<uintptr_t>(sema)) ^ SEMAPHORE_MAGIC;
}

// One thread's claim on a set of semaphores. It lives on that thread's stack.
class Wait : Pinned {
 public:
  explicit Wait(Semaphores set) : thread_(kthread_current()), set_(set) {
    for (size_t i = 0; i < set_.size(); ++i) {
      if (set_[i] == nullptr) continue;
      --set_[i]->count;
      DLLIST_append(&set_[i]->waiters, new (&slots_[i].node) Node{{}, this});
    }
  }

  int Block(const char* reason) {
    kthread_set_block_reason(thread_, reason);
    reschedule(Schedule::BLOCK);
    return posted_;
  }

  static void WakeFirstOn(semaphore& sema) {
    const auto* first = static_cast<const Node*>(sema.waiters.head.next);
    first->wait->Wake(first);
  }

 private:
  struct Node : DLLIST_NODE {
    Wait* wait;
  };

  // Only the nodes in use are built: most waits are for one or two semaphores.
  union Slot {
    Slot() {}
    Node node;
  };

  // The posted semaphore gains the post, and the others get the claim back.
  void Wake(const Node* posted) {
    for (size_t i = 0; i < set_.size(); ++i) {
      if (set_[i] == nullptr) continue;
      if (&slots_[i].node == posted) posted_ = static_cast<int>(i);
      DLLIST_remove(&set_[i]->waiters, &slots_[i].node);
      ++set_[i]->count;
    }
    kthread_make_runnable(thread_);
  }

  kthread* thread_;
  Semaphores set_;
  int posted_ = 0;
  std::array<Slot, MAX_SEMAPHORES_IN_WAIT> slots_;
};

bool take(semaphore* sema) {
  ZMX_ASSERT(sema->integrity == integrity_of(sema));
  if (sema->count <= 0) return false;
  --sema->count;
  return true;
}

}  // namespace

semaphore::semaphore(int initial_count) { sema_init(this, initial_count); }

void sema_init(semaphore* sema, int count) {
  sema->integrity = integrity_of(sema);
  sema->count = count;
  DLLIST_init(&sema->waiters);
}

int sema_procure_any(Semaphores set, const char* reason) {
  ZMX_ASSERT(set.size() <= MAX_SEMAPHORES_IN_WAIT);
  const CriticalSection critical;
  for (size_t i = 0; i < set.size(); ++i)
    if (set[i] != nullptr && take(set[i])) return static_cast<int>(i);
  Wait wait(set);
  return wait.Block(reason);
}

bool sema_try_procure(semaphore* sema) {
  const CriticalSection critical;
  return take(sema);
}

void sema_post(Semaphores set, Reschedule when) {
  const CriticalSection critical;
  for (semaphore* sema : set) {
    if (sema == nullptr) continue;
    if (!DLLIST_empty(&sema->waiters)) {
      Wait::WakeFirstOn(*sema);
    } else if (sema->count < INT32_MAX) {  // One that nobody ever waits on must not overflow in years.
      ++sema->count;
    }
  }
  if (when == Reschedule::NOW) reschedule(Schedule::PREEMPT);
}

}  // namespace zmx
