/*
 * Lends protocol objects out of a free list, gathers the configured ones in an active list, starts
 * and stops that list as a whole, and fans each change out to it. An object goes through
 * AllocProtocol, AddProtocol and Start, and Shutdown then returns the whole active list to the
 * free one. The Notify calls walk the active list without the mutex, which works because that list
 * changes only while _started is false. The lookups and list changes take the mutex.
 */
#include "syscon/protocol/protocol_manager.h"

#include "arch/cpu.h"
#include "syscon/debug_flags.h"

namespace zmx {

// Only the pointers are kept, so all three objects must outlive the manager.
void CProtocolManager::Init(CScConfig* config, CManagedDeviceTable* devices, CNameTablePool* names) {
  config_ = config;
  devices_ = devices;
  names_ = names;
  salvos_.Init(config);
  table_.Init(this);
}

void CProtocolManager::Adopt(CProtocol& protocol) {
  protocol.InitResources();
  ReleaseProtocol(&protocol);
}

// From here until AddProtocol or ReleaseProtocol the object is in neither list, so a caller that
// drops it loses it for later configurations. The loop may remove from the list it walks because
// it returns at once.
CProtocol* CProtocolManager::AllocProtocol(TProtocolType type) {
  const MutexLock hold(mutex_);
  for (CProtocol& protocol : free_) {
    if (protocol.type() != type) continue;
    free_.Remove(&protocol);
    return &protocol;
  }
  return nullptr;
}

void CProtocolManager::ReleaseProtocol(CProtocol* protocol) {
  ZMX_ASSERT(!_started);
  const MutexLock hold(mutex_);
  free_.AddTail(protocol);
}

bool CProtocolManager::AddProtocol(CProtocol* protocol, IPortIO* port) {
  ZMX_ASSERT(!_started);
  const MutexLock hold(mutex_);
  if (protocol != nullptr) protocol->port_ = port;
  return active_.AddTail(protocol);
}

void CProtocolManager::Start() {
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol Manager - Start requested\n");
  ZMX_ASSERT(!_started);
  _started = true;
  // Cleared before the first protocol runs: its threads may notify at once, and Listeners asserts
  // on this flag.
  _shutdown = false;
  const MutexLock hold(mutex_);
  for (CProtocol& protocol : active_) protocol.Start();
}

// One protocol may be waiting for room in another's queue, so all are told before the first is waited for.
void CProtocolManager::Shutdown() {
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol Manager - Shutdown requested\n");
  // For a simulated frame's tests: from here the router's tallies wait in the pipe until the protocols start
  // again, and are then passed on in order.
  constexpr char STOPPING[] = "core stops its protocols";
  if (cpu::WATCHED) cpu::note(STOPPING, sizeof STOPPING - 1);
  ZMX_ASSERT(_started);
  ZMX_ASSERT(!_shutdown);
  const MutexLock hold(mutex_);
  for (CProtocol& protocol : active_) {
    sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol Manager - Shutting down %s\n", protocol.name());
    protocol.Shutdown();
  }
  for (CProtocol& protocol : active_) {
    sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol Manager - Shutting down %s complete\n",
                    protocol.name());
    protocol.ShutdownComplete();
  }
  _started = false;
  // Set only after every protocol's threads have left their loops, since until then they may still
  // notify and reach the assertion in Listeners.
  _shutdown = true;
  while (active_.NotEmpty()) free_.AddTail(active_.RemoveHead());
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol Manager - Shutdown completed\n");
  constexpr char STOPPED[] = "core has stopped its protocols";  // For a simulated frame's tests.
  if (cpu::WATCHED) cpu::note(STOPPED, sizeof STOPPED - 1);
}

CProtocol* CProtocolManager::GetProtocol(int n) {
  const MutexLock hold(mutex_);
  return active_.GetAt(n);
}

CProtocol* CProtocolManager::GetProtocolOfType(int n, TProtocolType type) {
  const MutexLock hold(mutex_);
  // The type is tested first, so n counts down on matches only. With types A, B, A and n = 1, the
  // first A takes n to 0, B leaves it, and the second A is returned.
  for (CProtocol& protocol : active_)
    if (protocol.type() == type && n-- == 0) return &protocol;
  return nullptr;
}

CProtocol* CProtocolManager::FindProtocolByPort(const IPortIO* port) {
  const MutexLock hold(mutex_);
  for (CProtocol& protocol : active_)
    if (protocol.port() == port) return &protocol;
  return nullptr;
}

// Without the mutex, since posting may wait: the list stands still while any protocol runs.
const TIntrusiveList<CProtocol>& CProtocolManager::Listeners() const {
  ZMX_ASSERT(!_shutdown);
  return active_;
}

// The source travels with a take because in bridge mode the table does not hold it yet. An update
// names only destination and levels.
void CProtocolManager::NotifyRouteTake(TSrcDest dest, TLevel levels, TSrcDest source) {
  for (CProtocol& protocol : Listeners()) protocol.PostRouteTake(dest, levels, source);
}

void CProtocolManager::NotifyRouteUpdate(TSrcDest dest, TLevel levels) {
  for (CProtocol& protocol : Listeners()) protocol.PostRouteUpdate(dest, levels);
}

void CProtocolManager::NotifyLockTake(TSrcDest dest, TDestLock lock) {
  for (CProtocol& protocol : Listeners()) protocol.PostLockTake(dest, lock);
}

void CProtocolManager::NotifyLockUpdate(TSrcDest dest) {
  for (CProtocol& protocol : Listeners()) protocol.PostLockUpdate(dest);
}

void CProtocolManager::NotifySalvoRequest(int salvo) {
  for (CProtocol& protocol : Listeners()) protocol.PostSalvoRequest(salvo);
}

void CProtocolManager::SetDeviceStatus(int device, int status, CProtocol* reporter) {
  // The device table is written before anyone is told. It gets only zero or nonzero, while the
  // protocols get the status as it came: 2 is recorded as true but posted as 2.
  devices_->SetStatus(device, status != 0, reporter);
  for (CProtocol& protocol : Listeners()) protocol.PostDeviceStatus(device, status);
}

}  // namespace zmx
