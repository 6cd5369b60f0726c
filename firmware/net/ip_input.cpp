// IP input: checks each packet, keeps what is for this host, puts fragments together and hands the datagram
// to its protocol. In the network thread, or in the sending thread for a loopback packet; under the stack
// lock.
#include "kernel/print.h"
#include "net/checksum.h"
#include "net/icmp.h"
#include "net/igmp.h"
#include "net/interfaces.h"
#include "net/ip.h"
#include "net/ip_fragments.h"
#include "net/tcp/input.h"
#include "net/udp.h"

namespace zmx {
namespace {

std::optional<IpHeader> checked_header(std::span<const u8> packet) {
  if (packet.size() < IP_HEADER_SIZE) {
    puts("ip_input: too short to be an ip packet");
    return std::nullopt;
  }
  const IpHeader header = IpHeader::Read(packet);
  if (header.version != IP_VERSION || header.header_length < IP_HEADER_SIZE) return std::nullopt;
  if (packet.size() < header.header_length) {
    puts("ip_input: too short, headers incomplete");
    return std::nullopt;
  }
  if (const u16 sum = in_cksum(packet.first(header.header_length)); sum != CHECKSUM_GOOD) {
    printf("ip_input: checksum failed: %04x\n", static_cast<u16>(~sum));
    return std::nullopt;
  }
  if (header.total_length > packet.size() || header.total_length < header.header_length) return std::nullopt;
  return header;
}

bool is_for_us(in_addr destination, const ifnet* arrived_on) {
  Ifmgr& interfaces = Ifmgr::Instance();
  // A unit without an address cannot tell what is meant for it, so then everything is.
  if (interfaces.Find_by_address(ADDRESS_ANY) != nullptr) return true;
  if (destination == ADDRESS_LOOPBACK || interfaces.Find_by_address(destination) != nullptr) return true;
  if (is_multicast(destination))
    return arrived_on != nullptr && ether_is_member(*arrived_on->if_softc, destination);
  return interfaces.Is_shared_address(destination);
}

void deliver(Packet m) {
  const IpHeader header = IpHeader::Read(m->bytes());
  switch (header.protocol) {
    case IP_PROTOCOL_ICMP:
      return icmp_input(std::move(m));
    case IP_PROTOCOL_IGMP:
      return igmp_input(std::move(m), header.header_length);
    case IP_PROTOCOL_TCP:
      if (m->next == nullptr) tcp_input(std::move(m));
      return;
    case IP_PROTOCOL_UDP:
      return udp_input(std::move(m), header.header_length);
    default:
      return;
  }
}

}  // namespace

void ip_input(Packet m) {
  const std::optional<IpHeader> header = checked_header(m->bytes());
  if (!header || !is_for_us(header->destination, m->mh_if)) return;
  // Our answer to such a source would come straight back to us.
  if ((m->flags & M_PKTHDR) != 0 && is_loopback(header->source)) return;
  // No host sends from an address that many share, and an answer there would reach every host of the network.
  // A host that does not yet know its address sends from 0, which is kept.
  if (Ifmgr::Instance().Is_broadcast_or_group(header->source)) return;

  m->length = header->total_length;  // A short frame was padded.
  if (!header->is_fragment()) return deliver(std::move(m));
  if (Packet whole = ip_reassemble(std::move(m), *header)) deliver(std::move(whole));
}

void ip_stripoptions(mbuf& m) {
  IpHeader header = IpHeader::Read(m.bytes());
  const int options = header.header_length - int{IP_HEADER_SIZE};
  if (options == 0) return;
  m_adj(m, options);
  header.total_length = static_cast<u16>(header.total_length - options);
  header.Write(m.bytes());
}

}  // namespace zmx
