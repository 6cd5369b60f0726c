// A computer on one of the frame's networks, in simulated time: ARP, ping, UDP and TCP, and raw frames.
// No call waits: run the engine, then look.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "sim/frame/lan.h"
#include "sim/peers/tcp_connection.h"

namespace sim {

class Host final : public Station, Pinned {
 public:
  using Connection = std::shared_ptr<TcpConnection>;
  using DatagramHandler = std::function<void(const Datagram&)>;

  // The address need not be on the network's subnet: such a host stands for one behind a gateway.
  Host(Engine& engine, Lan& lan, IpAddress address);
  ~Host();

  IpAddress address() const { return address_; }
  const MacAddress& mac() const { return mac_; }

  Connection Connect(Endpoint server);
  void Listen(u16 port) { accepted_[port]; }  // Other ports refuse.
  Connection Accept(u16 port);                // Null when none is waiting.

  void SendUdp(u16 from_port, Endpoint to, ByteView payload);
  void OnUdp(u16 port, DatagramHandler handler) { udp_handlers_[port] = std::move(handler); }
  std::deque<Datagram>& Inbox(u16 port) { return inboxes_[port]; }  // What arrived without a handler.

  void Ping(IpAddress to, ByteView data);
  std::vector<IpPacket>& echo_replies() { return echo_replies_; }

  void SendIp(const IpPacket& packet);  // To the destination's MAC address, once that is known.
  void SendFrame(ByteView frame) const { Transmit(frame); }

  // Faults.
  void Mute(bool mute) { mute_ = mute; }  // It hears nothing, so connections to it go unanswered.

  void Receive(ByteView frame) override;

 private:
  static constexpr u16 FIRST_EPHEMERAL_PORT = 40000;

  void OnArp(ByteView message);
  void OnIcmp(const IpPacket& packet);
  void OnTcp(const TcpSegment& segment);
  void SendArp(u16 operation, const MacAddress& to, IpAddress target);
  void AskAgain();
  Connection NewConnection(Endpoint local, Endpoint remote);

  Engine& engine_;
  Lan& lan_;
  IpAddress address_;
  MacAddress mac_;
  bool mute_ = false;

  std::map<IpAddress, MacAddress> neighbours_;
  std::map<IpAddress, std::vector<IpPacket>> waiting_;
  Timer arp_retry_;
  u16 next_id_ = 1;
  u16 next_port_ = FIRST_EPHEMERAL_PORT;

  std::map<std::pair<Endpoint, Endpoint>, Connection> connections_;  // By local and remote end.
  std::map<u16, std::deque<Connection>> accepted_;
  std::map<u16, DatagramHandler> udp_handlers_;
  std::map<u16, std::deque<Datagram>> inboxes_;
  std::vector<IpPacket> echo_replies_;
};

}  // namespace sim
