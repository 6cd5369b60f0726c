#include "board/binary_sem.h"

#include <utility>

#include "base/assert.h"

namespace zmx {

void CBinarySem::InitResources() {
  ZMX_ASSERT(!Init);
  CPlatformServices::SemaphoreCreate(&Event, 0);
  CPlatformServices::MutexCreate(&mutex_);
  Signalled = cancelled_ = false;
  Init = true;
}

bool CBinarySem::Wait() {
  ZMX_ASSERT(Init);
  CPlatformServices::SemaphoreWait(&Event);

  const MutexLock hold(mutex_);
  ZMX_ASSERT(Signalled);
  ZMX_ASSERT(CPlatformServices::SemaphoreWaitTimeout(&Event, 0) == false);
  Signalled = false;
  return !std::exchange(cancelled_, false);
}

void CBinarySem::Signal(bool cancel) {
  ZMX_ASSERT(Init);
  const MutexLock hold(mutex_);
  if (Signalled) return;
  Signalled = true;
  cancelled_ = cancel;
  CPlatformServices::SemaphorePost(&Event);
}

void CBinarySem::Reset() {
  ZMX_ASSERT(Init);
  const MutexLock hold(mutex_);
  // A waiter may have taken the post and not yet run. The signal is then its to clear.
  if (CPlatformServices::SemaphoreWaitTimeout(&Event, 0)) Signalled = cancelled_ = false;
}

}  // namespace zmx
