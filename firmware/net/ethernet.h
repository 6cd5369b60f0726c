// The Ethernet layer: a unit's addresses and its two queues, and the framing of IP packets. The queues have
// their own mutex, for the driver's interrupt thread never takes the stack lock; the rest runs under that
// lock.
#pragma once

#include "kernel/mutex.h"
#include "net/address.h"
#include "net/errors.h"
#include "net/igmp.h"
#include "net/mbuf.h"

namespace zmx {

inline constexpr size_t ETHER_HEADER_SIZE = 14;
inline constexpr u16 ETHER_TYPE_IP = 0x0800;
inline constexpr u16 ETHER_TYPE_ARP = 0x0806;
inline constexpr MacAddress ETHER_BROADCAST = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// All but `start` are optional.
struct ether_driver_ops {
  void (*start)(ether_softc& unit) = nullptr;  // Frames wait in the transmit queue.
  void (*slow_timer)(ether_softc& unit) = nullptr;
  void (*flow_control)(ether_softc& unit, bool hold_back) = nullptr;  // It then keeps `flow_controlled`.
  void (*set_multicast)(ether_softc& unit) = nullptr;                 // The memberships have changed.
  u32 (*frames_in_ring)(ether_softc& unit) = nullptr;  // Handed to the controller, not given back.
};

// One unit. Its driver's state derives from it.
struct ether_softc {
  kthread_mutex queue_mutex;
  PacketQueue transmit_queue;
  PacketQueue receive_queue;
  bool flow_controlled = false;

  const ether_driver_ops* ops = nullptr;
  ifnet* interface = nullptr;
  MacAddress mac{};
  in_addr address = ADDRESS_ANY;  // 0 while its network is disabled.
  in_addr netmask = 0;
  in_addr class_mask = 0;
  in_addr broadcast = 0;
  bool address_set = false;
  bool link_up = false;
  TIntrusiveList<Membership> memberships;
};

// For drivers.
void ether_softc_init(ether_softc& unit, const ether_driver_ops& ops);
void ether_rx_enqueue(ether_softc& unit, Packet frame);
Packet ether_tx_dequeue(ether_softc& unit);
void ether_link_changed(ether_softc& unit, bool up);

// Until this is switched on, every unit drops what it receives.
void ether_set_rx_enabled(bool enabled);

void ether_set_address(ether_softc& unit, in_addr address, in_addr netmask);
inline void ether_set_broadcast(ether_softc& unit, in_addr broadcast) { unit.broadcast = broadcast; }
inline in_addr ether_get_broadcast(const ether_softc& unit) { return unit.broadcast; }
inline in_addr ether_get_address(const ether_softc& unit) { return unit.address; }
inline in_addr ether_get_netmask(const ether_softc& unit) { return unit.netmask; }
inline const MacAddress& ether_get_mac(const ether_softc& unit) { return unit.mac; }

// Whether it is the subnet's highest or lowest address: both reach every host.
bool ether_is_subnet_broadcast(const ether_softc& unit, in_addr address);
// A unit without an address holds no subnet: a disabled network's netmask is 0, which would take in every
// address.
bool ether_subnet_holds(const ether_softc& unit, in_addr address);
bool ether_is_member(const ether_softc& unit, in_addr group);

// For the network thread.
Packet ether_rx_dequeue(ether_softc& unit);
void ether_input(Packet frame);
void ether_driver_slowtimo(ether_softc& unit);

// These take an IP packet whose `mh_if` is set. A packet that ARP holds back or drops counts as sent.
NetError ether_output(Packet m, const sockaddr& next_hop);
void ether_loopback(Packet m);

// Puts the Ethernet header in front of the data.
void ether_add_header(mbuf& m, const MacAddress& to, const MacAddress& from, u16 type);
void ether_tx_enqueue(ether_softc& unit, Packet frame);

// The frames that wait to be sent or are on their way, each in a buffer of its own.
u32 ether_tx_backlog(ether_softc& unit);

MacAddress ether_multicast_mac(in_addr group);

// The CRC as a controller's address filter sees it: not inverted, and with its bits reversed.
u32 ether_crc32(std::span<const u8> bytes);

// Supplied by the network thread: frames wait in a receive queue.
void net_wakeup();

}  // namespace zmx
