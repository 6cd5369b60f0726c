// The core's self test, in the thread "SC-TEST": it takes two patterns in turn through the fixed Talvex port,
// as a peer would, and checks that they reach the table. The core's main thread starts and stops it.
#pragma once

#include "syscon/console/menu_port.h"
#include "syscon/protocol/protocol_manager.h"

namespace zmx {

class ScSelfTest : Pinned {
 public:
  struct Settings {
    u32 count = 128;
    u32 level = 0;
  };

  void Start(CProtocolManager& manager, Settings settings, ScMenuPort& port);

  // The first returns at once: a peer that has stopped reading can hold the test in the middle of a take.
  void RequestStop();
  void Stop();

 private:
  enum class Pattern { DIAGONAL, FIRST_SOURCE };

  int Run();
  bool Try(Pattern pattern);
  bool Verify(TSrcDest dest, TSrcDest source);
  bool Pause(int ms);  // False when it is to stop.
  bool IsFinished() const { return thread_.id == 0 || thread_.state == ThreadState::EXITED; }

  PlatformThreadType thread_;
  PlatformSemaphoreType stop_;
  bool running_ = false;
  Settings settings_;
  CXptTable* table_ = nullptr;
  CProtocol* protocol_ = nullptr;
  ScMenuPort* port_ = nullptr;
};

}  // namespace zmx
