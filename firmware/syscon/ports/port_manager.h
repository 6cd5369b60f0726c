// Owns the core's ports, and the servers that accept TCP connections for them. For the core's main thread.
#pragma once

#include "syscon/ports/client_socket.h"
#include "syscon/ports/serial_port.h"
#include "syscon/ports/server_socket.h"
#include "syscon/ports/udp_port.h"

namespace zmx {

class CPortManager : Pinned {
 public:
  static constexpr int FIXED_TALVEX_PORT = 25;
  static constexpr int ANY_ID = -1;
  using Name = BoundedString<15>;

  void Init();

  // Null when none is free. A TCP server's id is its port, which must be 25 or one of 4000-4003.
  IPortIO* AllocPort(TPortKind kind, int id = 0);
  void FreePort(IPortIO* port);  // For one that did not open.

  // So that no peer can hold up the protocols' shutdown.
  void RefuseAllSends();
  void ReleaseAll();

  CAcceptServer* FindAcceptServer(int tcp_port);

  // Among the open ones. The id counts only for TCP servers and UDP, and may be ANY_ID.
  IPortIO* FindByPortType(TPortType type, int id) const;

  static Name PortName(TPortType type);

 private:
  static constexpr std::array<int, 5> SERVER_PORTS = {FIXED_TALVEX_PORT, 4000, 4001, 4002, 4003};
  static constexpr size_t COM_PORTS = 6;
  static constexpr size_t TLINK_PORTS = 4;

  void StopAccepting(IPortIO* port);

  std::array<CAcceptServer, SERVER_PORTS.size()> accept_servers_;
  std::array<CServerSocket, 5> server_sockets_;
  std::array<CSerialPort, COM_PORTS + TLINK_PORTS> serial_ports_;
  CUdpSocketPort udp_port_;
  std::array<CClientSocket, 5> client_sockets_;
  TIntrusiveList<IPortIO> free_;
  TIntrusiveList<IPortIO> used_;
};

}  // namespace zmx
