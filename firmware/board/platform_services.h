// All that the system-controller core and the redundancy logic ask of the kernel and the board. Callable from
// any thread. The caller supplies the storage of threads, mutexes and semaphores.
#pragma once

#include "base/bounded_string.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "kernel/thread.h"

namespace zmx {

using PlatformThreadType = kthread;
using PlatformSemaphoreType = semaphore;
using PlatformMutexType = kthread_mutex;

inline constexpr int MAX_PEND_SEM = 10;

class CPlatformServices {
 public:
  static constexpr int TIMED_OUT = -1;

  struct Version {
    int major;
    int minor;
    const char* build;
  };
  using VersionString = BoundedString<63>;

  CPlatformServices() = delete;

  // The trace mutex keeps the ports' trace lines apart. Null before `Init`.
  static void Init();
  static PlatformMutexType* TraceMutex();

  // Not recursive. Within one scope, `zmx::MutexLock` does the same.
  static PlatformMutexType* MutexCreate(PlatformMutexType* mutex);
  static void MutexLock(PlatformMutexType* mutex);
  static void MutexUnlock(PlatformMutexType* mutex);

  static PlatformSemaphoreType* SemaphoreCreate(PlatformSemaphoreType* sema, int count);
  static void SemaphorePost(PlatformSemaphoreType* sema);
  static void SemaphoreWait(PlatformSemaphoreType* sema);
  static bool SemaphoreWaitTimeout(PlatformSemaphoreType* sema, int ms);  // 0 only looks.

  // The index of the semaphore that was taken, or TIMED_OUT. Fewer than MAX_PEND_SEM of them.
  static int SemaphorePend(PlatformSemaphoreType* const* semaphores, int count, int timeoutMs);

  // All at one priority. A stack size of 0 and a null name choose the defaults.
  static PlatformThreadType* ThreadStart(PlatformThreadType* thread, ThreadEntry func, void* argument,
                                         u32 stack_size, const char* name);
  static void Sleep(int ms);

  // Milliseconds since start. They wrap, and the two sums below stay right when they do.
  static u32 GetTicks();
  static constexpr u32 TickDifference(u32 later, u32 earlier) { return later - earlier; }
  static constexpr u32 TicksUntil(u32 now, u32 deadline) {
    constexpr u32 LONGEST_WAIT = 0x7FFFFFFE;
    return deadline - now <= LONGEST_WAIT ? deadline - now : 0;
  }

  // This card's address on a Tlink line, the same for both cards of a frame; -1 until it has been read.
  static int InitBoardAddress();
  static int GetBoardAddress();
  static int SetBoardAddress(int address);

  static bool IsPrimaryCard();

  // Whether the link protocols may poll and answer. Only the redundancy logic sets it.
  static bool GetInControl();
  static void SetInControl(bool in_control);

  // What peers are answered. On this board only the redundancy logic moves control, and the core cannot
  // reset.
  static bool QueryInControl() { return true; }
  static bool TakeControl() { return true; }
  static bool ReleaseControl() { return true; }
  static void Reboot() {}

  static Version GetVersion();
  static VersionString GetVersionString();
};

}  // namespace zmx
