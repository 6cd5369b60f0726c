/*
 * Prints three pages of text to a console port: the sources on one level, the protocols with their
 * ports, and the devices with their owners. Each page is read from the objects passed in while it
 * is printed, and nothing is kept between calls. The pages of protocols and devices share the
 * helpers that put a protocol or port into words.
 */
#include "syscon/console/status_pages.h"

namespace zmx {
namespace {

constexpr u32 DESTS_IN_ROW = 16;
constexpr int LAST_SHOWN_DEVICE = 254;

// By protocol type.
constexpr const char* PROTOCOL_TITLES[] = {"Unknown",
                                           "Tlink (Hosted Panels)",
                                           "Tlink (Slave)",
                                           "Talvex",
                                           "Router-Link",
                                           "Router-Link (Client)",
                                           "TMC Tlink Router Protocol",
                                           "Talvex Router Control Protocol",
                                           "Probel SWP02",
                                           "Probel SWP08",
                                           "SMS7000",
                                           "Jupiter Ascii"};

struct PortTitle {
  const char* name;
  int number;
};

const char* title_of(const CProtocol& protocol) {
  // The type serves as the index, so PROTOCOL_TITLES must follow the order of the protocol types
  // and have a title for each.
  return PROTOCOL_TITLES[static_cast<size_t>(protocol.type())];
}

PortTitle title_of(const IPortIO& port) {
  // Serial and TLINK ids count from 0 and are shown from 1, so serial id 0 reads "COM 1"; TCP and
  // UDP ids are shown unchanged.
  const int id = port.GetPortId();
  switch (port.GetPortKind()) {
    case PORT_SERIAL:
      return {"COM", id + 1};
    case PORT_TLINK:
      return {"TLINK", id + 1};
    case PORT_TCP_SERVER:
      return {"TCP Server Port", id};
    case PORT_TCP_CLIENT:
      return {"TCP Client Port", id};
    case PORT_UDP:
      return {"UDP Port", id};
    default:
      return {"Unknown Idx", 0};
  }
}

}  // namespace

void print_route_table(ScMenuPort& port, CXptTable& table, u32 level) {
  port.ScConsolePrintf("Output 1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16\t\n");
  // 1732 outputs at 16 a row make 109 rows, the last one headed 1729.
  for (TSrcDest first = 0; first < SC_MAX_DESTS; first += DESTS_IN_ROW) {
    // Sixteen sources of four digits need 6 + 16 * 5 = 86 characters, which fit.
    BoundedString<95> row;
    row.Format("%04d: ", first + 1);
    for (TSrcDest dest = first; dest < first + DESTS_IN_ROW; ++dest) {
      const TSrcDest source = table.GetSource(dest, level);
      // Three digits are a minimum: source 999 prints as 1000 and moves the rest of its row one
      // place to the right.
      source == SC_NONE ? row.Append("--- ") : row.AppendFormat("%03d ", source + 1);
    }
    port.ScConsolePrintf("%s\n", row.c_str());
  }
}

void print_system_protocols(ScMenuPort& port, CProtocolManager& manager) {
  port.ScConsolePrintf("System Protocols:\n");
  port.ScConsolePrintf("IDX   Protocol    Port\n");
  for (int n = 0; const CProtocol* const protocol = manager.GetProtocol(n); ++n) {
    const PortTitle where = title_of(*protocol->port());
    port.ScConsolePrintf("%02d:   %s on %s %d\n", n + 1, title_of(*protocol), where.name, where.number);
  }
  port.ScConsolePrintf("\n");
}

void print_managed_devices(ScMenuPort& port, CManagedDeviceTable& devices) {
  port.ScConsolePrintf("Managed Devices:\n");
  port.ScConsolePrintf("Desc\t   Protocol\t\t  Port\t\tState\n");
  for (int address = 0; address <= LAST_SHOWN_DEVICE; ++address) {
    // An owner decides first. Without one, a configured address is listed as offline, and any
    // other is left out.
    if (const CProtocol* const owner = devices.GetOwner(address)) {
      const PortTitle where = title_of(*owner->port());
      port.ScConsolePrintf("Device %02x %s on %s %d [%s]\n", address, title_of(*owner), where.name,
                           where.number, devices.GetStatus(address) ? "ONLINE" : "OFFLINE");
    } else if (devices.IsConfigured(address)) {
      port.ScConsolePrintf("Device %02x is [OFFLINE]\n", address);
    }
  }
  port.ScConsolePrintf("\n");
}

}  // namespace zmx
