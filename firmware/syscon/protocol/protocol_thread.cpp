/*
 * Keeps two threads per protocol alive for good and lets them through their loops once per
 * configuration. Start sets the running flags and posts one semaphore for each thread; Shutdown
 * clears the flags and wakes the update loop; ShutdownComplete polls until both loops have
 * reported done. Only after that may Start be called again.
 */
#include "syscon/protocol/protocol_thread.h"

#include "base/assert.h"

namespace zmx {

void CProtocolThread::InitResources(const char* prot_name, u32 pStackKb, u32 uStackKb) {
  ZMX_ASSERT(!_Init);
  ZMX_ASSERT(prot_name != nullptr);
  const ThreadEntry updates = [](void* argument) {
    auto& self = *static_cast<CProtocolThread*>(argument);
    return self.RunEachTime(self.start_updates_, &CProtocolThread::RunUpdates, self._UpdatesDone);
  };
  const ThreadEntry protocol = [](void* argument) {
    auto& self = *static_cast<CProtocolThread*>(argument);
    return self.RunEachTime(self.start_protocol_, &CProtocolThread::RunProtocol, self._ProtocolDone);
  };

  BoundedString<16> name;
  name.Format("U:%s", prot_name);
  // The new thread waits on its start semaphore first, so no loop runs before Start.
  CPlatformServices::ThreadStart(&update_thread_, updates, this, uStackKb * 1024, name.c_str());
  name.Format("P:%s", prot_name);
  CPlatformServices::ThreadStart(&protocol_thread_, protocol, this, pStackKb * 1024, name.c_str());
  _Init = true;
}

int CProtocolThread::RunEachTime(PlatformSemaphoreType& start, void (CProtocolThread::*loop)(), bool& done) {
  for (;;) {
    CPlatformServices::SemaphoreWait(&start);
    (this->*loop)();
    done = true;
  }
}

void CProtocolThread::Start() {
  ZMX_ASSERT(_Init);
  ZMX_ASSERT(!_Started);
  ZMX_ASSERT(_ShutdownComplete);
  // All flags are set before the posts below. A thread woken earlier could find its running flag
  // still clear and leave its loop at once.
  _Shutdown = _ProtocolDone = _UpdatesDone = false;
  _Started = _ProtocolRunning = _UpdatesRunning = true;
  CPlatformServices::SemaphorePost(&start_protocol_);
  CPlatformServices::SemaphorePost(&start_updates_);
}

void CProtocolThread::Shutdown() {
  ZMX_ASSERT(_Init);
  ZMX_ASSERT(!_Shutdown);
  // Cleared before ProcessShutdown, so that the update thread it wakes finds its flag already
  // clear.
  _ShutdownComplete = _ProtocolRunning = _UpdatesRunning = false;
  _Shutdown = true;
  ProcessShutdown();
}

void CProtocolThread::ShutdownComplete() {
  ZMX_ASSERT(_Init);
  ZMX_ASSERT(_Shutdown);
  ZMX_ASSERT(!_ShutdownComplete);
  while (!_ProtocolDone || !_UpdatesDone) CPlatformServices::Sleep(1);
  _Started = false;
  _ShutdownComplete = true;
}

}  // namespace zmx
