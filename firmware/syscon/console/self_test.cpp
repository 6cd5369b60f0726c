/*
 * Sends two route patterns in turn through one protocol and reads them back from the table, until
 * it is stopped or finds a wrong route. Start refuses while the thread runs, because the thread
 * works on the members that Start sets. A stop gives two signals: running_ ends the loop of takes,
 * and the semaphore cuts a pause short.
 */
#include "syscon/console/self_test.h"

#include "syscon/ports/port_manager.h"

namespace zmx {
namespace {

constexpr int SETTLE_MS = 3000;
constexpr int REREAD_MS = 1000;
constexpr int READS = 5;
constexpr int STOP_POLL_MS = 10;

// GetProtocol ends the list with null. Null is also the result when no server uses the fixed port;
// Try then sends no takes.
CProtocol* fixed_port_protocol(CProtocolManager& manager) {
  for (int n = 0; CProtocol* const protocol = manager.GetProtocol(n); ++n) {
    const IPortIO& port = *protocol->port();
    if (port.GetPortKind() == PORT_TCP_SERVER && port.GetPortId() == CPortManager::FIXED_TALVEX_PORT)
      return protocol;
  }
  return nullptr;
}

}  // namespace

void ScSelfTest::Start(CProtocolManager& manager, Settings settings, ScMenuPort& port) {
  if (!IsFinished()) return port.ScConsolePrintf("Already running, stop first\n");
  settings_ = settings;
  table_ = &manager.table();
  protocol_ = fixed_port_protocol(manager);
  port_ = &port;
  running_ = true;
  // Counting from 0 again keeps a post left by an earlier stop from ending this run.
  sema_init(&stop_, 0);

  const ThreadEntry body = [](void* self) { return static_cast<ScSelfTest*>(self)->Run(); };
  // Id 0 means that no thread was made yet; later runs start the exited one again.
  if (thread_.id == 0) {
    CPlatformServices::ThreadStart(&thread_, body, this, 0, "SC-TEST");
  } else {
    kthread_start(&thread_, thread_.priority, body, this);
  }
}

void ScSelfTest::RequestStop() {
  running_ = false;
  CPlatformServices::SemaphorePost(&stop_);
}

void ScSelfTest::Stop() {
  RequestStop();
  while (!IsFinished()) CPlatformServices::Sleep(STOP_POLL_MS);
}

int ScSelfTest::Run() {
  while (Try(Pattern::DIAGONAL) && Try(Pattern::FIRST_SOURCE)) {
  }
  return 0;
}

bool ScSelfTest::Pause(int ms) { return running_ && !CPlatformServices::SemaphoreWaitTimeout(&stop_, ms); }

bool ScSelfTest::Try(Pattern pattern) {
  // Output 5 alternates between sources 5 and 0, so a lost take shows; output 0 gets source 0 in
  // both patterns.
  const auto source_for = [&](TSrcDest dest) { return pattern == Pattern::DIAGONAL ? dest : TSrcDest{0}; };
  port_->ScConsolePrintf("Test: Requesting route takes (%d outputs)\n", settings_.count);
  for (u32 dest = 0; dest < settings_.count && protocol_ != nullptr && running_; ++dest)
    protocol_->ReceiveRouteTake(source_for(dest), dest, level_bit(settings_.level));
  if (!Pause(SETTLE_MS)) return false;
  for (u32 dest = 0; dest < settings_.count; ++dest)
    if (!Verify(dest, source_for(dest))) return false;
  return true;
}

bool ScSelfTest::Verify(TSrcDest dest, TSrcDest source) {
  for (int read = 1;; ++read) {
    const TSrcDest current = table_->GetSource(dest, settings_.level);
    if (current == source) return true;
    // Five reads with four pauses between them give a late route about four seconds.
    if (read == READS) {
      port_->ScConsolePrintf("- DST%d Error: Current = IP%d, Requested = IP%d\n", dest + 1, current + 1,
                             source + 1);
      return false;
    }
    if (!Pause(REREAD_MS)) return false;
  }
}

}  // namespace zmx
