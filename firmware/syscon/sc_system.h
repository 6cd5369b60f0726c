// The objects of the core, and the steps that set them up from its configuration. For the core's main thread.
// A port, protocol or device that cannot be started is reported and left out.
#pragma once

#include "syscon/config/names_parser.h"
#include "syscon/config/sc_config_parser.h"
#include "syscon/debug_flags.h"
#include "syscon/panels/panel_pool.h"
#include "syscon/ports/port_manager.h"
#include "syscon/protocol/device_map.h"
#include "syscon/protocol/protocol_manager.h"

namespace zmx {

struct CScSystem {
  CScConfig& config;
  CPanelPool& panels;
  CProtocolManager protocols = {};
  CPortManager ports = {};
  CManagedDeviceTable devices = {};
  CDeviceMapTable device_map = {};
  CNameTablePool names = {};
  CRouterRecordList routers = {};
  CScConfigParser config_parser = {};
  CNamesParser names_parser = {};
  bool reconfigure_requested = false;
};

// The one that the core's thread runs.
CScSystem& ScSystem();

void ScStartFixedTalvexPort(CScSystem& core);
void ScStartVirtualRouter(CScSystem& core);
void ScStartPortsAndProtocols(CScSystem& core);
void ScDiscoverDevices(CScSystem& core);

// Null, with the record still free, when the router's map cannot be read.
CRouterRecord* ScLoadRouter(CScSystem& core, CRouterRecord* record, int id);

}  // namespace zmx
