// An event that is either signalled or not, for one waiter. Any thread may signal it or call the wait off.
#pragma once

#include "board/platform_services.h"

namespace zmx {

class CBinarySem {
 public:
  void InitResources();

  // True after `Pulse`, false after `Cancel`. Either way the event is no longer signalled.
  bool Wait();

  // Both do nothing while the event is signalled.
  void Pulse() { Signal(false); }
  void Cancel() { Signal(true); }

  // Takes back a signal that nobody has waited for.
  void Reset();

 private:
  void Signal(bool cancel);

  PlatformSemaphoreType Event;
  PlatformMutexType mutex_;
  bool Init = false;
  bool Signalled = false;
  bool cancelled_ = false;
};

}  // namespace zmx
