#include "syscon/ports/port_manager.h"

#include <algorithm>

namespace zmx {
namespace {

constexpr TPortType VIRTUAL_PORT_TYPE{19};

// Where a configuration's port type leads. One that leads nowhere has the kind that no open port has.
SerialPlace place_of(TPortType type, int id) {
  if (type == TPortType::TCP) return {PORT_TCP_SERVER, id};
  if (type == TPortType::UDP) return {PORT_UDP, id};
  return serial_place_of(type).value_or(SerialPlace{type == VIRTUAL_PORT_TYPE ? PORT_VIRTUAL : PORT_NULL, 0});
}

}  // namespace

void CPortManager::Init() {
  CPlatformServices::Init();
  for (CServerSocket& port : server_sockets_) free_.AddTail(&port);
  for (size_t i = 0; i < serial_ports_.size(); ++i) {
    serial_ports_[i].SetPortKind(i < COM_PORTS ? PORT_SERIAL : PORT_TLINK);
    free_.AddTail(&serial_ports_[i]);
  }
  free_.AddTail(&udp_port_);
  for (CClientSocket& port : client_sockets_) free_.AddTail(&port);
  for (IPortIO& port : free_) port.InitResources();

  for (size_t i = 0; i < accept_servers_.size(); ++i) {
    accept_servers_[i].SetServerPort(SERVER_PORTS[i]);
    accept_servers_[i].Start();
  }
}

IPortIO* CPortManager::AllocPort(TPortKind kind, int id) {
  for (IPortIO& port : free_) {
    if (port.GetPortKind() != kind) continue;
    if (kind == PORT_TCP_SERVER) {
      CAcceptServer* const server = FindAcceptServer(id);
      if (server == nullptr || !server->AddClient(static_cast<CServerSocket*>(&port))) return nullptr;
    }
    free_.Remove(&port);
    used_.AddTail(&port);
    return &port;
  }
  return nullptr;
}

void CPortManager::StopAccepting(IPortIO* port) {
  if (port->GetPortKind() != PORT_TCP_SERVER) return;
  for (CAcceptServer& server : accept_servers_) server.RemoveClient(static_cast<CServerSocket*>(port));
}

void CPortManager::FreePort(IPortIO* port) {
  StopAccepting(port);
  used_.Remove(port);
  free_.AddTail(port);
}

void CPortManager::RefuseAllSends() {
  for (IPortIO& port : used_)
    if (IStreamPortIO* const stream = port.GetStreamPort()) stream->RefuseSends(true);
}

void CPortManager::ReleaseAll() {
  for (IPortIO& port : used_) {
    FreePort(&port);
    port.Shutdown();
  }
}

CAcceptServer* CPortManager::FindAcceptServer(int tcp_port) {
  CAcceptServer* const server = std::ranges::find(accept_servers_, tcp_port, &CAcceptServer::GetServerPort);
  return server != accept_servers_.end() ? server : nullptr;
}

IPortIO* CPortManager::FindByPortType(TPortType type, int id) const {
  const SerialPlace place = place_of(type, id);
  for (IPortIO& port : used_)
    if (port.GetPortKind() == place.kind && (place.id == ANY_ID || port.GetPortId() == place.id))
      return &port;
  return nullptr;
}

CPortManager::Name CPortManager::PortName(TPortType type) {
  const SerialPlace place = place_of(type, 0);
  Name name("Unknown");
  if (place.kind == PORT_SERIAL) name.Format("COM%d", place.id + 1);
  if (place.kind == PORT_TLINK) name.Format("TLINK%d", place.id + 1);
  if (place.kind == PORT_VIRTUAL) name.Format("VIRTUAL%d", place.id + 1);
  if (place.kind == PORT_TCP_SERVER) name.Assign("TCP");
  if (place.kind == PORT_UDP) name.Assign("UDP");
  return name;
}

}  // namespace zmx
