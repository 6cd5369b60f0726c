// UDP. There are no descriptors: each user owns an endpoint, from `udp_socket` to `udp_close`. Any thread may
// call, an interrupt's too; every call takes the stack lock, and only `udp_recvfrom` waits for data.
//
// To receive with a time-out, wait for the endpoint's event and then take the datagram:
//
//   if (procure_within_ms(udp_event(&endpoint), 1000)) length = udp_recvfrom_nowait(&endpoint, buffer,
//   &from);
#pragma once

#include <array>
#include <span>

#include "kernel/semaphore.h"
#include "net/address.h"
#include "net/errors.h"
#include "net/igmp.h"
#include "net/mbuf.h"

namespace zmx {

// What fits one frame: IP output does not fragment.
inline constexpr size_t UDP_MAX_PAYLOAD = 1472;

// With fewer buffers free, a queue keeps only one datagram: an endpoint that nobody reads must not take all.
inline constexpr u32 UDP_QUEUE_RESERVE = 32;

// The stack's own fields. It must stay where it is while it is open.
struct udp_endpoint : TIntrusiveNode<> {
  static constexpr size_t MAX_MEMBERSHIPS = 8;

  bool bound = false;
  sockaddr local;
  PacketQueue queue;
  size_t queued_bytes = 0;  // With their IP headers.
  semaphore received;       // Posted once for each queued datagram.
  std::array<Membership, MAX_MEMBERSHIPS> memberships;
};

// Neither fails: both return 0. Closing an endpoint that is not open is harmless.
int udp_socket(udp_endpoint* endpoint);
int udp_close(udp_endpoint* endpoint);

// 0, or -1 when the port is taken. Port 0 picks a free one. An endpoint bound to an address also gets
// broadcasts, and the groups that it has joined.
int udp_bind(udp_endpoint* endpoint, const sockaddr& local);

// The length, or -1: too long, no buffer or no route. An endpoint without a port is given one.
int udp_sendto(udp_endpoint* endpoint, std::span<const u8> data, const sockaddr& to);

// Both return how many bytes they copied, and discard the rest of the datagram. `from` may be null, and so
// may `arrived_on`, the index of the interface that the datagram came in by.
int udp_recvfrom(udp_endpoint* endpoint, std::span<u8> buffer, sockaddr* from, int* arrived_on = nullptr);

// For a caller that has taken one post of `udp_event`. 0 when nothing is queued.
int udp_recvfrom_nowait(udp_endpoint* endpoint, std::span<u8> buffer, sockaddr* from,
                        int* arrived_on = nullptr);

inline semaphore* udp_event(udp_endpoint* endpoint) { return &endpoint->received; }

// A wait for `udp_event` that timed out leaves nothing to undo.
inline void udp_recv_timedout(udp_endpoint* /*endpoint*/) {}

inline constexpr int NET_LEVEL_IP = 0;
inline constexpr int NET_IP_ADD_MEMBERSHIP = 2;
inline constexpr int NET_IP_DROP_MEMBERSHIP = 3;

// The value of both options.
struct MembershipRequest {
  in_addr group = ADDRESS_ANY;
  in_addr interface_address = ADDRESS_ANY;
};

// 0 or -1. A ninth group, or an address that no interface has, is ignored without an error.
int udp_setsockopt(udp_endpoint* endpoint, int level, int option, const void* value, size_t length,
                   NetError* err = nullptr);

// For IP, with the stack lock held. The data begins at the IP header.
void udp_input(Packet m, size_t header_length);

}  // namespace zmx
