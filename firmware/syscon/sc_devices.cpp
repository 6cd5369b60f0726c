// Hands the configuration's devices to the protocols that serve them.
#include "syscon/protocol/configurable_protocol.h"
#include "syscon/sc_system.h"
#include "syscon/tlink/hosted_protocol.h"
#include "syscon/tlink/tmc_router_protocol.h"

namespace zmx {
namespace {

bool attach_router(CScSystem& core, const TScDeviceConfig& device, CConfigurableProtocol& protocol) {
  sc_debug_printf(SC_DEBUG_CONFIGURATION,
                  "Device - Router Device %x attached to Talvex Router Control Protocol\n",
                  device.deviceTlink);
  protocol.SetControlling(true, SC_ALL_LEVELS);
  // A router whose record is not found leaves the protocol without a new map, though it is already
  // controlling.
  if (const CRouterRecord* const router = core.routers.FindById(device.deviceTlink))
    protocol.SetRouterMap(&router->map);
  return false;  // A router is not a managed device.
}

// A TMC device needs no entry.
void ScAttachDevices(CScSystem& core, const TScDeviceConfig& device, CProtocol& protocol,
                     const DeviceMapEntry* entry) {
  // A protocol that takes no devices is passed over without a warning.
  if (!protocol.accepts_devices()) return;
  bool managed = false;
  switch (protocol.type()) {
    case TProtocolType::TALVEX_ROUTER:
      // The casts in this switch rest on the protocol's type alone, so each type must belong to
      // the one class it is cast to.
      if (device.deviceType == TDeviceType::ROUTER)
        managed = attach_router(core, device, static_cast<CConfigurableProtocol&>(protocol));
      break;
    case TProtocolType::TLINK_DUMB:
      sc_debug_printf(SC_DEBUG_CONFIGURATION, "Device - Device %x attached to Tlink (Hosted Mode) protocol\n",
                      device.deviceTlink);
      managed = static_cast<CTlinkHostedProtocol&>(protocol).AddDevice(entry, device.deviceTlink);
      break;
    case TProtocolType::TLINK_TMC_ROUTER:
      // Another kind of device is dropped here without the warning that the default case prints.
      if (device.deviceType != TDeviceType::TMC) break;
      sc_debug_printf(SC_DEBUG_CONFIGURATION,
                      "Device - TMC Device %x attached to Tlink (TMC Router) protocol\n", device.deviceTlink);
      managed = static_cast<CTmcRouterProtocol&>(protocol).AddDevice(device.deviceTlink);
      break;
    default:
      sc_debug_printf(SC_DEBUG_CONFIGURATION, "WARNING: Could not attach device %x to any protocol\n",
                      device.deviceTlink);
  }
  // Only a device that its protocol has accepted is marked as configured; a failed AddDevice
  // leaves it unmarked.
  if (managed) core.devices.SetConfigured(device.deviceTlink);
}

const DeviceMapEntry* add_to_map(CScSystem& core, const TScDeviceConfig& device) {
  return core.device_map.AddDevice(device.deviceTlink, device.deviceType, device.deviceCode,
                                   device.deviceConfig.c_str(), device.deviceOptions.c_str());
}

void attach_to_all(CScSystem& core, const TScDeviceConfig& device, TProtocolType type,
                   const DeviceMapEntry* entry) {
  // Counts through the protocols of the type until none is left, so with four of them the device
  // is offered to all four.
  for (int n = 0; CProtocol* const protocol = core.protocols.GetProtocolOfType(n, type); ++n)
    ScAttachDevices(core, device, *protocol, entry);
}

// By its interface, else by its protocol, else by what it is.
void attach(CScSystem& core, const TScDeviceConfig& device) {
  // The first rule that applies decides. A device with an interface whose port has no protocol
  // stays unattached, and its protocol and type are not tried instead.
  if (device.deviceInterface != TPortType::NONE) {
    const IPortIO* const port = core.ports.FindByPortType(device.deviceInterface, device.deviceInterfaceId);
    // The map entry is made only once a protocol has been found. In the branches below it is made
    // first, even if no protocol of the type turns up.
    if (CProtocol* const protocol = core.protocols.FindProtocolByPort(port))
      ScAttachDevices(core, device, *protocol, add_to_map(core, device));
  } else if (device.deviceProtocol != TProtocolType::NONE) {
    // The entry is made once, before the call, so all the protocols share it.
    attach_to_all(core, device, device.deviceProtocol, add_to_map(core, device));
  } else if (device.deviceType == TDeviceType::PANEL) {
    attach_to_all(core, device, TProtocolType::TLINK_DUMB, add_to_map(core, device));
  } else if (device.deviceType == TDeviceType::TMC) {
    attach_to_all(core, device, TProtocolType::TLINK_TMC_ROUTER, nullptr);
  }
}

bool has_router_map(CScSystem& core, int id) {
  // A router listed twice, or loaded earlier, is not loaded again.
  if (core.routers.FindById(id) != nullptr) return true;
  CRouterRecord* const record = core.routers.TakeFree();
  if (record == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION, "Could not allocate router device %x\n", id), false;
  // The record needs no release on this path, since ScLoadRouter has already put it back on the
  // free list.
  if (ScLoadRouter(core, record, id) == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION, "Could not parse router mapping file %x\n", id), false;
  return true;
}

}  // namespace

// Takes over the record: it ends up among the used ones or, if loading fails, back among the free
// ones. The caller may go on using it only through the pointer returned. A null record is passed
// through as a failure.
CRouterRecord* ScLoadRouter(CScSystem& core, CRouterRecord* record, int id) {
  if (record == nullptr) return nullptr;
  const bool loaded = core.routers.LoadRouter(record, core.device_map.GetBasePath(), id);
  loaded ? core.routers.PutUsed(record) : core.routers.PutFree(record);
  return loaded ? record : nullptr;
}

void ScDiscoverDevices(CScSystem& core) {
  for (const TScDeviceConfig& device : core.config.devices) {
    // An entry of type NONE is an unused place in the table and is skipped, not taken as the end.
    if (device.deviceType == TDeviceType::NONE) continue;
    const bool is_router = device.deviceType == TDeviceType::ROUTER;
    sc_debug_printf(SC_DEBUG_CONFIGURATION,
                    is_router ? "Device - Found router device %x\n" : "Device - Found device %x\n",
                    device.deviceTlink);
    // The map must be loaded before the router is attached, because attach_router looks it up by
    // id. A router without one is left out, while other devices need none and go straight on.
    if (!is_router || has_router_map(core, device.deviceTlink)) attach(core, device);
  }
}

}  // namespace zmx
