#include "rpc/rpc_socket.h"

#include "kernel/print.h"
#include "kernel/timeout.h"
#include "net/netcfg.h"

namespace zmx {
namespace {

using ReceiveCall = int (*)(udp_endpoint*, std::span<u8>, sockaddr*, int*);

std::span<u8> take_datagram(ReceiveCall receive, udp_endpoint& endpoint, std::span<u8> buffer,
                            RpcPeer& sender) {
  sockaddr from;
  int interface = RPC_ANY_INTERFACE;
  const int size = receive(&endpoint, buffer, &from, &interface);
  if (size <= 0) return {};
  sender = {from.address, from.port, interface};
  return buffer.first(static_cast<size_t>(size));
}

}  // namespace

bool RpcSocket::Open(const char* owner) {
  const int error = udp_socket(&endpoint_);
  if (error != 0) printf("%s: udp_socket: error %d\n", owner, error);
  open_ = error == 0;
  return open_;
}

bool RpcSocket::Bind(const char* owner, int interface, u16 port) {
  const in_addr address = interface == RPC_ANY_INTERFACE ? ADDRESS_ANY : netcfg_get_ip(interface);
  const int error = udp_bind(&endpoint_, {.address = address, .port = port});
  if (error != 0) printf("%s: udp_bind: error %d\n", owner, error);
  return error == 0;
}

int RpcSocket::JoinGroup(u32 group, int interface) {
  const MembershipRequest request{.group = group, .interface_address = netcfg_get_ip(interface)};
  NetError error{};
  const int result =
      udp_setsockopt(&endpoint_, NET_LEVEL_IP, NET_IP_ADD_MEMBERSHIP, &request, sizeof request, &error);
  return result == 0 ? 0 : static_cast<int>(error);
}

bool RpcSocket::SendTo(RpcPeer peer, std::span<const u8> datagram) {
  const sockaddr to{.address = peer.address, .port = peer.port};
  return open_ && udp_sendto(&endpoint_, datagram, to) == static_cast<int>(datagram.size());
}

std::span<u8> RpcSocket::Receive(std::span<u8> buffer, RpcPeer& sender) {
  return take_datagram(udp_recvfrom, endpoint_, buffer, sender);
}

std::span<u8> RpcSocket::ReceiveWithin(u32 timeout_ms, std::span<u8> buffer, RpcPeer& sender) {
  if (!procure_within_ms(udp_event(&endpoint_), timeout_ms)) return {};
  return take_datagram(udp_recvfrom_nowait, endpoint_, buffer, sender);
}

}  // namespace zmx
