// Counting semaphores. A thread may wait for any one of several, which is how it waits for data or a
// time-out. Only threads wait; any context may post, but exception context only without rescheduling.
#pragma once

#include <initializer_list>
#include <span>

#include "base/scope_guard.h"
#include "kernel/dllist.h"

namespace zmx {

inline constexpr size_t MAX_SEMAPHORES_IN_WAIT = 33;

// The constructor needs no kernel.
struct semaphore : Pinned {
  semaphore() : semaphore(0) {}
  explicit semaphore(int initial_count);

  u32 integrity = 0;
  int count = 0;  // Posts not yet taken, less the threads that wait.
  DLLIST waiters;
};

// Null entries are skipped.
using Semaphores = std::span<semaphore* const>;

// Starts over. No thread may be waiting.
void sema_init(semaphore* sema, int count);

// Takes the first that is available, or waits for a post, and returns its index. The reason is shown in
// thread tables.
int sema_procure_any(Semaphores set, const char* reason);

inline void procure(semaphore* sema, const char* reason = "procure") { sema_procure_any({&sema, 1}, reason); }
inline int procure_one(std::initializer_list<semaphore*> set, const char* reason = "procure_one") {
  return sema_procure_any({set.begin(), set.size()}, reason);
}

// Takes a post if there is one. Never waits.
bool sema_try_procure(semaphore* sema);

// With `Reschedule::NOW` a woken thread that is more urgent than the caller runs at once.
enum class Reschedule { LATER, NOW };
void sema_post(Semaphores set, Reschedule when = Reschedule::NOW);
inline void sema_post(semaphore* sema, Reschedule when = Reschedule::NOW) { sema_post({&sema, 1}, when); }

}  // namespace zmx
