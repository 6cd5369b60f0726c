/*
 * Moves UDP datagrams between endpoints that callers own and the IP layer. Incoming datagrams are
 * matched to a bound endpoint by destination, queued whole with their headers, and announced by
 * one post of `received` for each; a receiver takes a post, then pops a datagram and parses its
 * addresses again. Sending has no queue: the header is built in front of the data and goes
 * straight to `ip_output`. The endpoint list, the port cursor and the queues are shared under the
 * stack lock. An endpoint is linked in by `udp_socket` and must stay in memory until `udp_close`
 * unlinks it.
 */
#include "net/udp.h"

#include "base/bytes.h"
#include "base/c_string.h"
#include "net/debug_print.h"
#include "net/interfaces.h"
#include "net/ip.h"
#include "net/stack_lock.h"

namespace zmx {
namespace {

constexpr size_t UDP_HEADER_SIZE = 8;
constexpr u16 FIRST_EPHEMERAL_PORT = 49152;
constexpr u16 LAST_EPHEMERAL_PORT = 65535;

// Counts whole datagrams, headers included. With a 20-byte IP header, 1000 bytes of payload count
// as 1028, so fifteen fit (15420) and a sixteenth (16448) is dropped.
constexpr size_t QUEUE_BYTE_LIMIT = 16383;

enum DebugCategory : u32 { DEBUG_ERRORS = 1, DEBUG_INPUT = 8 };
// A mask of 1 prints errors and leaves the input traces out, since 1 & 8 is 0; a mask of 9 would
// print both.
constexpr u32 DEBUG_MASK = DEBUG_ERRORS;
constexpr bool debugging(DebugCategory category) { return (DEBUG_MASK & category) != 0; }

TIntrusiveList<udp_endpoint> endpoints;
u16 next_ephemeral_port = FIRST_EPHEMERAL_PORT;

struct Addressing {
  sockaddr from;
  sockaddr to;
  // Counted from the start of the IP header, so 28 when that header is 20 bytes long.
  size_t payload_offset;
};

// The length field and the checksum are not looked at. The header may straddle two fragments.
std::optional<Addressing> read_addressing(const mbuf& datagram) {
  const IpHeader ip = IpHeader::Read(datagram.bytes());
  std::array<u8, UDP_HEADER_SIZE> header{};
  if (m_copydata(datagram, ip.header_length, header) < header.size()) return std::nullopt;
  BigEndianReader in(header);
  // Braced initialisers are evaluated left to right, so the first read yields the source port and
  // the second the destination port.
  return Addressing{{ip.source, in.U16()}, {ip.destination, in.U16()}, ip.header_length + UDP_HEADER_SIZE};
}

// The address plays no part: two endpoints cannot share a port even on different local addresses.
// Port 0 is never in use, because `udp_bind` marks no endpoint bound with it.
bool port_in_use(u16 port) {
  for (const udp_endpoint& endpoint : endpoints)
    if (endpoint.bound && endpoint.local.port == port) return true;
  return false;
}

// 0 when there is none.
u16 take_ephemeral_port() {
  // The bound is inclusive, so each of the 16384 ports is tried once. The cursor moves on even
  // past a port that is taken, and goes from 65535 back to 49152.
  for (int tried = 0; tried <= LAST_EPHEMERAL_PORT - FIRST_EPHEMERAL_PORT; ++tried) {
    const u16 port = next_ephemeral_port;
    next_ephemeral_port = port == LAST_EPHEMERAL_PORT ? FIRST_EPHEMERAL_PORT : static_cast<u16>(port + 1);
    if (!port_in_use(port)) return port;
  }
  if (debugging(DEBUG_ERRORS)) net_printf("udp: no port available\n");
  return 0;
}

bool has_joined(const udp_endpoint& endpoint, in_addr group, const ether_softc& unit) {
  const bool joined = std::ranges::any_of(endpoint.memberships, [&](const Membership& membership) {
    // The interface must match too: a group joined on one does not admit its datagrams arriving on
    // another.
    return membership.IsListed() && membership.group == group && membership.unit == &unit;
  });
  if (debugging(DEBUG_INPUT))
    net_printf("%s: %s is multicast (broadcast = %d)\n", "udp_input", dotted_quad(group).c_str(), joined);
  return joined;
}

udp_endpoint* endpoint_for(const sockaddr& to, const ether_softc& arrived_on) {
  for (udp_endpoint& endpoint : endpoints) {
    if (!endpoint.bound || endpoint.local.port != to.port) continue;
    // An endpoint bound to any address takes whatever reaches its port, multicast included,
    // without a membership. One bound to a specific address goes on to the test below.
    if (endpoint.local.address == ADDRESS_ANY || endpoint.local.address == to.address) return &endpoint;
    if (is_multicast(to.address) ? has_joined(endpoint, to.address, arrived_on)
                                 : Ifmgr::Instance().Is_broadcast(to.address))
      return &endpoint;
  }
  return nullptr;
}

void add_membership(udp_endpoint& endpoint, const MembershipRequest& request) {
  // A slot is free while it is not linked into a list; there is no separate flag.
  const auto unused = std::ranges::find(endpoint.memberships, false, &Membership::IsListed);
  ether_softc* unit = Ifmgr::Instance().Softc_by_address(request.interface_address);
  if (unused == endpoint.memberships.end() || unit == nullptr) return;
  unused->group = request.group;
  unused->unit = unit;
  igmp_joingroup(*unused);
}

void drop_membership(udp_endpoint& endpoint, in_addr group) {
  for (Membership& membership : endpoint.memberships)
    if (membership.IsListed() && membership.group == group) return igmp_leavegroup(membership);
}

int fail(NetError* err, NetError reason) {
  if (err != nullptr) *err = reason;
  return -1;
}

}  // namespace

int udp_socket(udp_endpoint* endpoint) {
  const StackLock hold;
  endpoints.AddHead(endpoint);
  endpoint->local = {};
  while (sema_try_procure(&endpoint->received)) {  // For datagrams that its last closing discarded.
  }
  return 0;
}

int udp_close(udp_endpoint* endpoint) {
  const StackLock hold;
  if (endpoint->IsListed()) endpoints.Remove(endpoint);
  for (Membership& membership : endpoint->memberships)
    if (membership.IsListed()) igmp_leavegroup(membership);
  endpoint->queue.Clear();
  endpoint->queued_bytes = 0;
  endpoint->bound = false;
  return 0;
}

int udp_bind(udp_endpoint* endpoint, const sockaddr& local) {
  const StackLock hold;
  // Cleared first, so that the endpoint's own port does not count as taken when it is bound again.
  // A bind that fails therefore leaves it unbound.
  endpoint->bound = false;
  if (local.family != FAMILY_INET || port_in_use(local.port)) return -1;
  endpoint->local = {local.address, local.port != 0 ? local.port : take_ephemeral_port()};
  endpoint->bound = endpoint->local.port != 0;
  return endpoint->bound ? 0 : -1;
}

int udp_sendto(udp_endpoint* endpoint, std::span<const u8> data, const sockaddr& to) {
  if (data.size() > UDP_MAX_PAYLOAD) return -1;
  const StackLock hold;
  // A first send binds the endpoint, and it stays bound so that replies can reach it. `udp_bind`
  // takes the stack lock again, which relies on that lock nesting.
  if (!endpoint->bound && udp_bind(endpoint, {}) < 0) return -1;
  // The narrowing relies on the size check above.
  const auto udp_length = static_cast<u16>(UDP_HEADER_SIZE + data.size());
  Packet m = m_get_for_output(IP_HEADER_SIZE + udp_length);
  if (!m) return -1;

  // In UDP over IPv4, zero says that the sender computed no checksum.
  constexpr u16 NO_CHECKSUM = 0;
  BigEndianWriter out(m->bytes().subspan(IP_HEADER_SIZE));
  out.U16(endpoint->local.port).U16(to.port).U16(udp_length).U16(NO_CHECKSUM).Bytes(data);
  const IpHeader header{
      .protocol = IP_PROTOCOL_UDP, .source = endpoint->local.address, .destination = to.address};
  return ip_output(std::move(m), header) == NET_OK ? static_cast<int>(data.size()) : -1;
}

int udp_recvfrom(udp_endpoint* endpoint, std::span<u8> buffer, sockaddr* from, int* arrived_on) {
  procure(&endpoint->received, "p:udprecv");
  return udp_recvfrom_nowait(endpoint, buffer, from, arrived_on);
}

// Takes no post of `received`. A caller that comes here directly must have taken one, or a later
// `udp_recvfrom` finds the queue empty and returns 0. An empty datagram also gives 0, but fills in
// `from`. What does not fit the buffer is lost with the datagram.
int udp_recvfrom_nowait(udp_endpoint* endpoint, std::span<u8> buffer, sockaddr* from, int* arrived_on) {
  const StackLock hold;
  const Packet datagram = endpoint->queue.Pop();
  if (!datagram) return 0;
  endpoint->queued_bytes -= m_length(*datagram);
  const Addressing addressing = *read_addressing(*datagram);  // It was read once before it was queued.
  if (from != nullptr) *from = addressing.from;
  if (arrived_on != nullptr) *arrived_on = static_cast<int>(datagram->mh_if->index);
  return static_cast<int>(m_copydata(*datagram, addressing.payload_offset, buffer));
}

int udp_setsockopt(udp_endpoint* endpoint, int level, int option, const void* value, size_t length,
                   NetError* err) {
  if (level != NET_LEVEL_IP || (option != NET_IP_ADD_MEMBERSHIP && option != NET_IP_DROP_MEMBERSHIP))
    return fail(err, NET_ENOPROTOOPT);
  MembershipRequest request;
  if (value == nullptr || length < sizeof request) return fail(err, NET_EINVAL);
  // Copied out because the caller's pointer need not be aligned for the struct.
  memcpy(&request, value, sizeof request);

  const StackLock hold;
  if (option == NET_IP_ADD_MEMBERSHIP) {
    add_membership(*endpoint, request);
  } else {
    drop_membership(*endpoint, request.group);
  }
  return 0;
}

// Takes no lock itself, so the caller must hold the stack lock. `m` is owned here, and every early
// return drops the datagram.
void udp_input(Packet m, size_t header_length) {
  if (debugging(DEBUG_INPUT))
    net_printf("%s(%p, %d)\n", "udp_input", static_cast<void*>(&*m), static_cast<int>(header_length));
  if ((m->flags & M_PKTHDR) == 0) {
    if (debugging(DEBUG_ERRORS)) net_printf("%s: not PKTHDR\n", "udp_input");
    return;
  }
  const std::optional<Addressing> addressing = read_addressing(*m);
  udp_endpoint* endpoint = addressing ? endpoint_for(addressing->to, unit_of(*m)) : nullptr;
  if (endpoint == nullptr) return;

  const size_t length = m_length(*m);
  if (endpoint->queued_bytes + length > QUEUE_BYTE_LIMIT) return;
  // When buffers run short, an endpoint with an empty queue may still take one datagram, so a
  // backlog elsewhere does not shut it out.
  if (!endpoint->queue.empty() && m_available() < UDP_QUEUE_RESERVE) return;
  endpoint->queued_bytes += length;
  endpoint->queue.Push(std::move(m));
  sema_post(&endpoint->received);
}

}  // namespace zmx
