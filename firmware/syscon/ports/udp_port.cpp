#include "syscon/ports/udp_port.h"

#include <utility>

namespace zmx {

bool CUdpSocketPort::Open(int localPort, int remotePort) {
  if (!std::in_range<u16>(localPort) || !std::in_range<u16>(remotePort)) return false;
  local_port_ = static_cast<u16>(localPort);
  remote_port_ = static_cast<u16>(remotePort);
  udp_socket(&endpoint_);
  if (udp_bind(&endpoint_, {.port = local_port_}) == 0) return true;
  udp_close(&endpoint_);
  return false;
}

bool CUdpSocketPort::SendTo(in_addr address, std::span<const u8> data) {
  return !data.empty() && std::cmp_equal(udp_sendto(&endpoint_, data, {address, remote_port_}), data.size());
}

size_t CUdpSocketPort::ReceiveFrom(std::span<u8> buffer, in_addr* sender) {
  sockaddr from;
  const int length = udp_recvfrom_nowait(&endpoint_, buffer, &from);
  *sender = from.address;
  return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace zmx
