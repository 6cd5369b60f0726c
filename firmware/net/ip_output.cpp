// IP output: chooses the interface and the next hop, fills in the header, and passes the packet to Ethernet,
// or back to IP input for one of our own addresses. Under the stack lock.
#include "kernel/print.h"
#include "net/interfaces.h"
#include "net/ip.h"
#include "net/routes.h"
#include "net/stack_lock.h"

namespace zmx {
namespace {

struct Hop {
  ifnet* interface;
  in_addr address;
};

u16 next_identification = 0;
int loopback_delays = 0;
PacketQueue delayed_loopback;

u16 ip_next_id() { return next_identification++; }

std::optional<Hop> next_hop(in_addr destination) {
  if (ifnet* interface = Ifmgr::Instance().Find_on_subnet(destination)) return Hop{interface, destination};
  if (const rtentry* route = Routemgr::Instance().Lookup(destination))
    return Hop{route->rt_ifp, route->gateway};
  return std::nullopt;
}

// The interface whose own address it is. Address 0 is nobody's, although a disabled unit has it.
ifnet* owner_of(in_addr destination) {
  Ifmgr& interfaces = Ifmgr::Instance();
  if (destination == ADDRESS_ANY || interfaces.Is_broadcast(destination)) return nullptr;
  return interfaces.Find_by_address(destination);
}

void write_header(mbuf& m, IpHeader header, in_addr default_source) {
  header.total_length = m.length;
  header.identification = ip_next_id();
  header.fragment &= IP_DONT_FRAGMENT;
  if (header.source == ADDRESS_ANY) header.source = default_source;
  header.Write(m.bytes());
}

NetError send_by(const Hop& hop, Packet m, const IpHeader& header) {
  m->mh_if = hop.interface;
  write_header(*m, header, unit_of(*m).address);
  return ether_output(std::move(m), {.address = hop.address});
}

NetError send_to_group(Packet m, const IpHeader& header) {
  const in_addr group = header.destination;
  ifnet* interface = m->mh_if != nullptr ? m->mh_if : Ifmgr::Instance().Find_by_group(group);
  if (interface != nullptr) return send_by({interface, group}, std::move(m), header);
  printf("no multicast route found for %s\n", dotted_quad(group).c_str());
  return NET_OK;
}

}  // namespace

NetError ip_output(Packet m, IpHeader header) {
  net_lock_check();
  const in_addr destination = header.destination;
  if (is_multicast(destination)) return send_to_group(std::move(m), header);

  if (is_loopback(destination)) {
    write_header(*m, header, ADDRESS_LOOPBACK);
    const LoopbackDelay until_queued;
    delayed_loopback.Push(std::move(m));
    return NET_OK;
  }
  if (ifnet* owner = owner_of(destination)) {
    if (m->mh_if == nullptr) m->mh_if = owner;
    write_header(*m, header, destination);
    ether_loopback(std::move(m));
    return NET_OK;
  }
  const std::optional<Hop> hop = next_hop(destination);
  return hop ? send_by(*hop, std::move(m), header) : NET_ENETUNREACH;
}

std::optional<in_addr> ip_source_for(in_addr destination) {
  if (is_loopback(destination)) return ADDRESS_LOOPBACK;
  const std::optional<Hop> hop = next_hop(destination);
  if (!hop) return std::nullopt;
  return hop->interface->if_softc->address;
}

LoopbackDelay::LoopbackDelay() { ++loopback_delays; }

LoopbackDelay::~LoopbackDelay() {
  // The count stays up meanwhile, so answers join the queue and the stack does not grow.
  if (loopback_delays == 1)
    while (Packet m = delayed_loopback.Pop()) ip_input(std::move(m));
  --loopback_delays;
}

}  // namespace zmx
