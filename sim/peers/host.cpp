#include "sim/peers/host.h"

#include <algorithm>

namespace sim {
namespace {

constexpr u16 ARP_REQUEST = 1;
constexpr u16 ARP_REPLY = 2;
constexpr size_t ARP_SIZE = 28;
constexpr Time ARP_RETRY = 250ms;
constexpr size_t WAITING_LIMIT = 4096;  // Packets for one unresolved address.

constexpr u8 ECHO_REPLY = 0;
constexpr u8 ECHO_REQUEST = 8;
constexpr size_t ICMP_HEADER_SIZE = 8;

bool is_broadcast(IpAddress address) { return (address | NETMASK) == UINT32_MAX; }

IpPacket icmp_packet(IpAddress from, IpAddress to, u8 type, Bytes message) {
  message[0] = type;
  store_be(&message[2], 2, 0);
  store_be(&message[2], 2, internet_checksum(message));
  return {.source = from, .destination = to, .protocol = PROTOCOL_ICMP, .payload = std::move(message)};
}

}  // namespace

Host::Host(Engine& engine, Lan& lan, IpAddress address)
    : engine_(engine), lan_(lan), address_(address), mac_{0x02, 0x01}, arp_retry_(engine, [this] {
        AskAgain();
      }) {
  store_be(&mac_[2], 4, address);
  lan.Attach(*this);
}

Host::~Host() {
  for (const auto& [ends, connection] : connections_) connection->Vanish();
  lan_.Detach(*this);
}

Host::Connection Host::NewConnection(Endpoint local, Endpoint remote) {
  return connections_[{local, remote}] = std::make_shared<TcpConnection>(
             engine_, local, remote, [this](const TcpSegment& segment) { SendIp(segment.Encode()); });
}

Host::Connection Host::Connect(Endpoint server) {
  if (++next_port_ == 0) next_port_ = FIRST_EPHEMERAL_PORT;
  Connection connection = NewConnection({address_, next_port_}, server);
  connection->Open();
  return connection;
}

Host::Connection Host::Accept(u16 port) {
  const auto listener = accepted_.find(port);
  if (listener == accepted_.end() || listener->second.empty()) return nullptr;
  Connection connection = std::move(listener->second.front());
  listener->second.pop_front();
  return connection;
}

void Host::SendUdp(u16 from_port, Endpoint to, ByteView payload) {
  SendIp(Datagram{{address_, from_port}, to, {payload.begin(), payload.end()}}.Encode());
}

void Host::Ping(IpAddress to, ByteView data) {
  Bytes message(ICMP_HEADER_SIZE + data.size());
  std::ranges::copy(data, message.begin() + ICMP_HEADER_SIZE);
  store_be(&message[6], 2, next_id_++);
  SendIp(icmp_packet(address_, to, ECHO_REQUEST, std::move(message)));
}

void Host::SendIp(const IpPacket& packet) {
  const auto neighbour = neighbours_.find(packet.destination);
  if (is_broadcast(packet.destination) || neighbour != neighbours_.end()) {
    const MacAddress& to = is_broadcast(packet.destination) ? BROADCAST_MAC : neighbour->second;
    return Transmit(ethernet_frame(to, mac_, ETHERTYPE_IPV4, packet.Encode()));
  }
  std::vector<IpPacket>& waiting = waiting_[packet.destination];
  if (waiting.size() < WAITING_LIMIT) waiting.push_back(packet);
  if (waiting.size() == 1) AskAgain();
}

void Host::AskAgain() {
  for (const auto& [address, packets] : waiting_) SendArp(ARP_REQUEST, BROADCAST_MAC, address);
  if (!waiting_.empty()) arp_retry_.After(ARP_RETRY);
}

void Host::SendArp(u16 operation, const MacAddress& to, IpAddress target) {
  Bytes message = {0, 1, 8, 0, 6, 4};  // Ethernet and IPv4, and the sizes of their addresses.
  append_be(message, 2, operation);
  for (const auto& [mac, address] : {std::pair(mac_, address_), std::pair(to, target)}) {
    message.insert(message.end(), mac.begin(), mac.end());
    append_be(message, 4, address);
  }
  Transmit(ethernet_frame(to, mac_, ETHERTYPE_ARP, message));
}

void Host::Receive(ByteView frame) {
  const ByteView to = frame.first(mac_.size());
  if (mute_ || !(std::ranges::equal(to, mac_) || std::ranges::equal(to, BROADCAST_MAC))) return;
  if (load_be(&frame[12], 2) == ETHERTYPE_ARP) return OnArp(frame.subspan(ETHERNET_HEADER_SIZE));

  const std::optional<IpPacket> packet = IpPacket::InFrame(frame);
  if (!packet) return;
  const IpAddress destination = packet->destination;
  if (destination != address_ && !is_broadcast(destination)) return;

  if (const std::optional<TcpSegment> segment = TcpSegment::Decode(*packet)) return OnTcp(*segment);
  if (const std::optional<Datagram> datagram = Datagram::Decode(*packet)) {
    const auto handler = udp_handlers_.find(datagram->to.port);
    return handler != udp_handlers_.end() ? handler->second(*datagram)
                                          : inboxes_[datagram->to.port].push_back(*datagram);
  }
  if (packet->protocol == PROTOCOL_ICMP) OnIcmp(*packet);
}

void Host::OnArp(ByteView message) {
  if (message.size() < ARP_SIZE || load_be(&message[24], 4) != address_) return;
  const IpAddress sender = load_be(&message[14], 4);
  MacAddress& mac = neighbours_[sender];
  std::ranges::copy(message.subspan(8, mac.size()), mac.begin());
  if (load_be(&message[6], 2) == ARP_REQUEST) SendArp(ARP_REPLY, mac, sender);
  if (const auto waiting = waiting_.extract(sender))
    for (const IpPacket& packet : waiting.mapped()) SendIp(packet);
}

void Host::OnIcmp(const IpPacket& packet) {
  if (packet.payload.size() < ICMP_HEADER_SIZE || internet_checksum(packet.payload) != 0) return;
  if (packet.payload[0] == ECHO_REPLY) echo_replies_.push_back(packet);
  if (packet.payload[0] == ECHO_REQUEST)
    SendIp(icmp_packet(address_, packet.source, ECHO_REPLY, packet.payload));
}

void Host::OnTcp(const TcpSegment& segment) {
  const bool opens = (segment.flags & (TcpSegment::SYN | TcpSegment::ACK)) == TcpSegment::SYN;
  const auto known = connections_.find({segment.to, segment.from});
  if (known != connections_.end() && !(opens && known->second->finished()))
    return known->second->Input(segment);

  if (const auto listener = accepted_.find(segment.to.port); opens && listener != accepted_.end()) {
    listener->second.push_back(NewConnection(segment.to, segment.from));
    listener->second.back()->Input(segment);
  } else if ((segment.flags & TcpSegment::RST) == 0) {
    const TcpSegment refusal{.from = segment.to,
                             .to = segment.from,
                             .sequence = segment.acknowledgement,
                             .acknowledgement = segment.sequence + 1,
                             .flags = static_cast<u8>(TcpSegment::RST | (opens ? TcpSegment::ACK : 0))};
    SendIp(refusal.Encode());
  }
}

}  // namespace sim
