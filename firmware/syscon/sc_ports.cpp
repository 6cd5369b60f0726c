// Opens the core's interfaces and starts a protocol on each: its own two, then those of the configuration.
#include "base/bytes.h"
#include "syscon/sc_system.h"
#include "syscon/talvex/talvex_router_protocol.h"
#include "syscon/talvex/talvex_sc_protocol.h"
#include "syscon/tlink/hosted_protocol.h"
#include "syscon/tlink/slave_sc_protocol.h"
#include "syscon/tlink/tmc_router_protocol.h"

namespace zmx {
namespace {

constexpr int LINK_BAUD = 38400;
constexpr int LINK_DATA_BITS = 8;

// ---- Interfaces. Each gives null when no object is free, or it did not open. ----

template <typename Port>
Port* take_port(CScSystem& core, TPortKind kind, int id = 0) {
  return static_cast<Port*>(core.ports.AllocPort(kind, id));
}

IPortIO* keep_if_open(CScSystem& core, IPortIO* port, bool open) {
  if (!open) core.ports.FreePort(port);
  return open ? port : nullptr;
}

IPortIO* open_tcp_server(CScSystem& core, int tcp_port) {
  auto* const port = take_port<CServerSocket>(core, PORT_TCP_SERVER, tcp_port);
  if (port == nullptr) return nullptr;
  port->Init(tcp_port);
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Interface - TCP server socket (port %d) initialised\n", tcp_port);
  return port;
}

IPortIO* open_tcp_client(CScSystem& core, const TScPortConfig& record) {
  auto* const port = take_port<CClientSocket>(core, PORT_TCP_CLIENT);
  if (port == nullptr) return nullptr;
  const bool open = port->Init(load_be32(record.ClientIp.data()), record.ipPort);
  sc_debug_printf(SC_DEBUG_CONFIGURATION,
                  open ? "Interface - TCP client socket (port %d) initialised\n"
                       : "ERROR: TCP client socket (port %d) could not start\n",
                  record.ipPort);
  return keep_if_open(core, port, open);
}

IPortIO* open_udp(CScSystem& core, const TScPortConfig& record) {
  auto* const port = take_port<CUdpSocketPort>(core, PORT_UDP);
  if (port == nullptr) return nullptr;
  const bool open = port->Open(record.ipPort, record.ipPort);
  sc_debug_printf(SC_DEBUG_CONFIGURATION,
                  open ? "Interface - UDP socket (port %d) initialised\n"
                       : "ERROR: UDP socket (port %d) could not start\n",
                  record.ipPort);
  return keep_if_open(core, port, open);
}

IPortIO* open_serial(CScSystem& core, const TScPortConfig& record, SerialPlace place) {
  auto* const port = take_port<CSerialPort>(core, place.kind);
  if (port == nullptr) return nullptr;
  bool open = false;
  if (place.kind == PORT_TLINK) {
    open = port->Open(record.Interface, LINK_BAUD, LINK_DATA_BITS, false);
    sc_debug_printf(SC_DEBUG_CONFIGURATION,
                    open ? "Interface - Tlink %d initialised\n" : "ERROR: Tlink %d could not start\n",
                    place.id + 1);
  } else {
    open = port->Open(record.Interface, record.Baudrate, record.DataBits, record.RS422Mode != 0);
    sc_debug_printf(SC_DEBUG_CONFIGURATION,
                    open ? "Interface - Serial %d initialised\n" : "ERROR: Serial %d could not start\n",
                    place.id + 1);
  }
  return keep_if_open(core, port, open);
}

IPortIO* open_interface(CScSystem& core, const TScPortConfig& record) {
  if (const std::optional<SerialPlace> place = serial_place_of(record.Interface))
    return open_serial(core, record, *place);
  if (record.Interface == TPortType::UDP) return open_udp(core, record);
  if (record.Interface != TPortType::TCP) return nullptr;
  return record.anyClient ? open_tcp_server(core, record.ipPort) : open_tcp_client(core, record);
}

// ---- Protocols ----

void apply_numbering(CConfigurableProtocol& protocol, const TScPortConfig& record) {
  protocol.SetOffsets(record.SourceOffset, record.DestinationOffset);
  protocol.SetControlling(record.ControllingProtocol, record.ControllingLevels);
  protocol.SetDestRange(record.ValidDestStart, record.ValidDestEnd, record.ValidLevels);
  protocol.AllowUpdatesAsTakes = record.AllowUpdatesAsTakes;
}

void apply_refreshes(CConfigurableProtocol& protocol, const TScPortConfig& record) {
  protocol.SetPeriodicRefresh(record.PeriodicRefresh);
  protocol.SetPeriodicPoll(record.PeriodicPoll);
  protocol.RefreshOnConnection = record.RefreshOnConnection;
}

void set_up_talvex(CScSystem& core, CProtocol& object, IStreamPortIO* stream, TScPortConfig& record) {
  auto& protocol = static_cast<CTalvexScProtocol&>(object);
  protocol.Init(stream, &core.protocols);
  apply_numbering(protocol, record);
  apply_refreshes(protocol, record);
  protocol.AllowNoSource = true;
  protocol.ProtocolCustom = (record.ProtocolCustom & TScPortConfig::CUSTOM_PANEL_STATUS) != 0;
}

void set_up_talvex_router(CScSystem& core, CProtocol& object, IStreamPortIO* stream, TScPortConfig& record) {
  auto& protocol = static_cast<CTalvexRouterProtocol&>(object);
  protocol.Init(stream, &core.protocols);
  protocol.SetControlling(true, SC_ALL_LEVELS);
  apply_refreshes(protocol, record);
}

void set_up_hosted(CScSystem& core, CProtocol& object, IStreamPortIO* stream, TScPortConfig& record) {
  auto& protocol = static_cast<CTlinkHostedProtocol&>(object);
  protocol.Init(stream, &core.protocols, &core.panels);
  protocol.SetDestRange(record.ValidDestStart, record.ValidDestEnd, record.ValidLevels);
}

void set_up_tlink_slave(CScSystem& core, CProtocol& object, IStreamPortIO* stream, TScPortConfig& record) {
  auto& protocol = static_cast<CTlinkSlaveScProtocol&>(object);
  protocol.Init(stream, &core.protocols);
  apply_numbering(protocol, record);
}

// The record is cut down to what a request can carry.
void set_up_tmc(CScSystem& core, CProtocol& object, IStreamPortIO* stream, TScPortConfig& record) {
  auto& protocol = static_cast<CTmcRouterProtocol&>(object);
  protocol.Init(stream, &core.protocols);
  record.ValidDestEnd = std::min<u16>(record.ValidDestEnd, TLINK_MAX_NUMBER + 1);
  record.ValidLevels &= SC_ALL_LEVELS;
  protocol.SetDestRange(record.ValidDestStart, record.ValidDestEnd, record.ValidLevels);
}

struct ProtocolKind {
  TProtocolType type;
  const char* title;
  bool needs_stream;  // The others idle without one.
  void (*set_up)(CScSystem& core, CProtocol& object, IStreamPortIO* stream, TScPortConfig& record);
};

constexpr ProtocolKind PROTOCOL_KINDS[] = {
    {TProtocolType::TALVEX, "Talvex", false, set_up_talvex},
    {TProtocolType::TALVEX_ROUTER, "Talvex Router Physical Protocol", false, set_up_talvex_router},
    {TProtocolType::TLINK_DUMB, "Tlink (Dumb)", true, set_up_hosted},
    {TProtocolType::ITLINK_SLAVE, "Tlink (Slave)", true, set_up_tlink_slave},
    {TProtocolType::TLINK_TMC_ROUTER, "TMC Tlink Router Protocol", true, set_up_tmc},
};

void start_protocol(CScSystem& core, IPortIO* port, TScPortConfig& record) {
  const ProtocolKind* const kind = std::ranges::find(PROTOCOL_KINDS, record.Protocol, &ProtocolKind::type);
  const bool possible =
      kind != std::end(PROTOCOL_KINDS) && (port->GetStreamPort() != nullptr || !kind->needs_stream);
  CProtocol* const protocol = possible ? core.protocols.AllocProtocol(record.Protocol) : nullptr;
  if (protocol == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION, "WARNING: Failed to allocate protocol type %d\n",
                           static_cast<int>(record.Protocol));
  kind->set_up(core, *protocol, port->GetStreamPort(), record);
  core.protocols.AddProtocol(protocol, port);
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol - %s on %s started\n", kind->title,
                  CPortManager::PortName(record.Interface).c_str());
}

}  // namespace

void ScStartFixedTalvexPort(CScSystem& core) {
  IPortIO* const port = open_tcp_server(core, CPortManager::FIXED_TALVEX_PORT);
  if (port == nullptr) return;
  auto* const protocol = static_cast<CTalvexScProtocol*>(core.protocols.AllocProtocol(TProtocolType::TALVEX));
  if (protocol == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION, "Could not allocated fixed Talvex port\n");
  protocol->Init(port->GetStreamPort(), &core.protocols);
  protocol->AllowNoSource = true;
  core.protocols.AddProtocol(protocol, port);
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol - Talvex started on fixed port\n");
}

void ScStartVirtualRouter(CScSystem& core) {
  const CRouterRecord* const router = ScLoadRouter(core, core.routers.TakeFree(), 0);
  if (router == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION, "Could not parse local router mapping file\n");

  auto* const pipe = take_port<CSerialPort>(core, PORT_SERIAL);
  if (pipe == nullptr) return;
  if (keep_if_open(core, pipe, pipe->Open(TPortType::COM6, LINK_BAUD, LINK_DATA_BITS, false)) == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION, "ERROR: Could not init virtual Talvex Router interface\n");

  auto* const protocol =
      static_cast<CTalvexRouterProtocol*>(core.protocols.AllocProtocol(TProtocolType::TALVEX_ROUTER));
  if (protocol == nullptr)
    return sc_debug_printf(SC_DEBUG_CONFIGURATION,
                           "Could not allocated Talvex Router protocol for virtual serial interface\n");
  protocol->Init(pipe, &core.protocols);
  protocol->SetControlling(true, SC_ALL_LEVELS);
  protocol->SetRouterMap(&router->map);
  protocol->AllowNoSource = true;
  protocol->SetLockLevels(level_bit(0));
  core.protocols.AddProtocol(protocol, pipe);
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Protocol - Talvex Router started on virtual serial port\n");
}

void ScStartPortsAndProtocols(CScSystem& core) {
  for (TScPortConfig& record : core.config.ports)
    if (IPortIO* const port = open_interface(core, record)) start_protocol(core, port, record);
}

}  // namespace zmx
