// The pages of the core console's menu "Monitoring". For the core's main thread.
#pragma once

#include "syscon/console/menu_port.h"
#include "syscon/protocol/protocol_manager.h"

namespace zmx {

void print_route_table(ScMenuPort& port, CXptTable& table, u32 level);
void print_system_protocols(ScMenuPort& port, CProtocolManager& manager);
void print_managed_devices(ScMenuPort& port, CManagedDeviceTable& devices);

}  // namespace zmx
