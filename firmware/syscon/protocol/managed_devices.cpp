#include "syscon/protocol/managed_devices.h"

#include <utility>

namespace zmx {

void CManagedDeviceTable::Reset() {
  const MutexLock hold(mutex_);
  devices_.fill({});
}

CManagedDeviceTable::Device CManagedDeviceTable::Get(int address) {
  const MutexLock hold(mutex_);
  const Device* const device = Find(address);
  return device != nullptr ? *device : Device{};
}

void CManagedDeviceTable::SetConfigured(int address) {
  const MutexLock hold(mutex_);
  if (Device* const device = Find(address)) device->configured = true;
}

void CManagedDeviceTable::SetStatus(int address, bool online, CProtocol* reporter) {
  const MutexLock hold(mutex_);
  Device* const device = Find(address);
  if (device == nullptr || !(online || device->owner == nullptr || device->owner == reporter)) return;
  device->online = online;
  device->owner = reporter;
}

CProtocol* CManagedDeviceTable::GetOwner(int address) {
  const Device device = Get(address);
  return device.configured ? device.owner : nullptr;
}

bool CManagedDeviceTable::RequestReconfigure(int address) {
  const MutexLock hold(mutex_);
  Device* const device = Find(address);
  if (device == nullptr || !device->configured) return false;
  device->reconfigure = true;
  return true;
}

bool CManagedDeviceTable::TakeReconfigureRequest(int address) {
  const MutexLock hold(mutex_);
  Device* const device = Find(address);
  return device != nullptr && std::exchange(device->reconfigure, false);
}

}  // namespace zmx
