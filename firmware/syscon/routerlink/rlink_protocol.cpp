// The master's list of devices, and the Talvex lines to and from those that are on line.
#include "syscon/routerlink/rlink_protocol.h"

#include "syscon/routerlink/rlink_trace.h"

namespace zmx {

void CRlinkProtocol::InitResources() {
  CProtocol::InitResources();
  // Every record starts on the free list. Reset asserts that they are all back there, so this must
  // run before Init.
  for (Device& record : records_) m_freeList.AddTail(&record);
  data_layer_.InitResources();
}

void CRlinkProtocol::Init(IDatagramPortIO* port, CProtocolManager* manager, CDeviceMapTable* device_table) {
  device_table_ = device_table;
  // Interest in destinations is forgotten here and not in Reset, so removing the devices alone
  // leaves it standing.
  interrogated_.fill(false);
  Reset();
  data_layer_.Init(port, this);
  CProtocol::Init(manager);
}

void CRlinkProtocol::Reset() {
  const MutexLock hold(devices_mutex_);
  for (Device& device : devices_) Remove(device);
  ZMX_ASSERT(m_freeList.GetCount() == MAX_RLINK_PANELS);
  sc_debug_printf(SC_DEBUG_RLINK, "RLINK: Reset all devices\n");
}

bool CRlinkProtocol::AddDevice(const TScIpAddress& address, int managed_id,
                               const DeviceMapEntry* configuration) {
  const MutexLock hold(devices_mutex_);
  // The free list is tested first, so that no client is added to the data layer without a record
  // to go with it.
  if (!m_freeList.NotEmpty() || !data_layer_.AddClient(address)) return false;
  Device* device = m_freeList.RemoveHead();
  *device = {};
  // The record has just been cleared, which makes it OFFLINE with no poll to skip, so its first
  // turn in the list polls it.
  device->address = address;
  device->managed_id = managed_id;
  device->configuration = configuration;
  // The key is taken from the record, so the address must be in place by now.
  by_address_.Insert(device->address, device);
  devices_.AddTail(device);
  RLINK_TRACE_DEVICE("RLINK: AddDevice - Device %d.%d.%d.%d added", address);
  return true;
}

bool CRlinkProtocol::RemoveDevice(const TScIpAddress& address) {
  const MutexLock hold(devices_mutex_);
  Device* device = Find(address);
  if (device == nullptr) return false;
  Remove(*device);
  RLINK_TRACE_DEVICE("RLINK: RemoveDevice - Device %d.%d.%d.%d removed", address);
  return true;
}

// The address is the key for both lookups, so the record is freed last, when nothing refers to it
// any more.
void CRlinkProtocol::Remove(Device& device) {
  data_layer_.RemoveClient(device.address);
  by_address_.Remove(device.address);
  devices_.Remove(&device);
  m_freeList.AddTail(&device);
}

bool CRlinkProtocol::IsDeviceOnline(const TScIpAddress& address) {
  const MutexLock hold(devices_mutex_);
  const Device* device = Find(address);
  return device != nullptr && device->state == State::ONLINE;
}

// False may mean only that no panel has interrogated the destination, not that a send failed.
bool CRlinkProtocol::SendRouteUpdate(TSrcDest source, TSrcDest dest, TLevel levels) {
  return IsOfInterest(dest) && SendRoute(TALVEX_UPDATE, source, dest, levels);
}

// Sent without the test of interest that updates have to pass.
bool CRlinkProtocol::SendInterrogateReply(TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendRoute(TALVEX_TALLY, source, dest, levels);
}

bool CRlinkProtocol::SendLockUpdate(TSrcDest dest, TDestLock lock) {
  // Any state other than DEST_LOCKED goes out as 0.
  const u32 state = lock == DEST_LOCKED ? TALVEX_LOCKED : 0;
  return IsOfInterest(dest) &&
         SendToOnlineDevices({.kind = TALVEX_LOCK, .letter = 'A', .destination = dest, .number = state});
}

bool CRlinkProtocol::SendRoute(TTalvexKind kind, TSrcDest source, TSrcDest dest, TLevel levels) {
  return SendToOnlineDevices({.kind = kind, .source = source, .destination = dest, .levels = levels});
}

// The line is formatted once and the same message is queued for each device. One failure does not
// keep the line from the rest, but it makes the result false. With no device on line the result is
// true.
bool CRlinkProtocol::SendToOnlineDevices(const TTalvexMessage& line) {
  if (!CPlatformServices::GetInControl()) return false;
  const TalvexLine text = CTalvexCodec::FormatMessage(line);
  CDataLayer::Outgoing message(data_layer_, {RlinkType::LINE, bytes_of(text.view())});
  const MutexLock hold(devices_mutex_);
  bool all_queued = true;
  for (const Device& device : devices_) {
    if (device.state == State::ONLINE) all_queued &= message.SendReliably(device.address);
  }
  return all_queued;
}

void CRlinkProtocol::ExecuteLine(const RlinkMessage& message) {
  const std::optional<TTalvexMessage> request = CTalvexCodec::ParseMessage(message.Line());
  // The destination indexes the interrogated table below, so it must be in range first.
  if (!request || request->destination >= SC_MAX_DESTS) return;
  const TSrcDest dest = request->destination;
  switch (request->kind) {
    case TALVEX_INTERROGATE:
      // Set before the request is passed on, so that changes from now on are sent. It applies to
      // the destination as a whole, whatever the levels or the panel.
      interrogated_[dest] = true;
      sc_debug_printf(SC_DEBUG_RLINK, "RLINK: INTEROGATE: Dest %d Level %d\n", dest, request->levels);
      ReceiveInterrogate(dest, request->levels);
      break;
    case TALVEX_TAKE:
      sc_debug_printf(SC_DEBUG_RLINK, "RLINK: XPT: Src %d Dest %d Level %d\n", request->source, dest,
                      request->levels);
      ReceiveRouteTake(request->source, dest, request->levels);
      break;
    case TALVEX_SALVO:
      ExecuteSalvo(static_cast<int>(request->number.value_or(0)));
      break;
    case TALVEX_LOCK:
      ExecuteLock(request->letter, dest);
      break;
    default:
      break;
  }
}

void CRlinkProtocol::ExecuteSalvo(int number) {
  // A missing number arrives here as 0 and is dropped like a real 0. Lines count salvos from 1 and
  // the receiver from 0, so 5 becomes 4.
  if (number == 0) return;
  sc_debug_printf(SC_DEBUG_RLINK, "RLINK: SALVO: Num %d\n", number);
  ReceiveSalvo(number - 1);
}

// A panel's own idea of a lock's state counts for nothing.
void CRlinkProtocol::ExecuteLock(char letter, TSrcDest dest) {
  // The letter A, which SendLockUpdate uses for a state, matches none of these.
  if (letter == 'U') ReceiveLockTake(dest, DEST_UNLOCKED);
  if (letter == 'L') ReceiveLockTake(dest, DEST_LOCKED);
  if (letter == 'I') ReceiveLockInterrogate(dest);
}

}  // namespace zmx
