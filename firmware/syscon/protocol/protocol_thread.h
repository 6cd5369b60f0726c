// The two threads of a protocol: "P:" receives from the peer, "U:" passes the core's changes to it. They are
// made once and run once for each configuration. The core's main thread starts and stops them.
#pragma once

#include "board/platform_services.h"

namespace zmx {

class CProtocolThread : Pinned {
 public:
  void Start();
  void Shutdown();          // Only asks.
  void ShutdownComplete();  // Waits until both have left their loops.

 protected:
  ~CProtocolThread() = default;

  void InitResources(const char* prot_name, u32 pStackKb, u32 uStackKb);

  // Each returns once its flag is clear.
  virtual void RunProtocol() = 0;
  virtual void RunUpdates() = 0;

  // Wakes the update thread, so that it sees its flag.
  virtual void ProcessShutdown() = 0;

  bool _ProtocolRunning = false;
  bool _UpdatesRunning = false;

 private:
  [[noreturn]] int RunEachTime(PlatformSemaphoreType& start, void (CProtocolThread::*loop)(), bool& done);

  bool _Init = false;
  bool _Started = false;
  bool _Shutdown = false;
  bool _ShutdownComplete = true;
  bool _ProtocolDone = false;
  bool _UpdatesDone = false;

  PlatformThreadType protocol_thread_;
  PlatformThreadType update_thread_;
  PlatformSemaphoreType start_protocol_;
  PlatformSemaphoreType start_updates_;
};

}  // namespace zmx
