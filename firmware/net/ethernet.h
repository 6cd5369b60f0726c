// The Ethernet layer: a unit's addresses and its two queues, and the framing of IP packets. The queues have
// their own mutex, for the driver's interrupt thread never takes the stack lock; the rest runs under that
// lock.
#pragma once

#include <array>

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

// Senders whose frames a unit counts, numbered from 1 (`mbuf::sender`).
inline constexpr u32 ETHER_SENDERS = 64;

// All but `start` are optional.
struct ether_driver_ops {
  void (*start)(ether_softc& unit) = nullptr;  // Frames wait in the transmit queue.
  void (*slow_timer)(ether_softc& unit) = nullptr;
  void (*flow_control)(ether_softc& unit, bool hold_back) = nullptr;  // It then keeps `flow_controlled`.
  void (*set_multicast)(ether_softc& unit) = nullptr;                 // The memberships have changed.
  void (*give_back_sent)(ether_softc& unit) = nullptr;                // Through `ether_tx_sent`, at once.
};

// One unit. Its driver's state derives from it.
struct ether_softc {
  kthread_mutex queue_mutex;
  PacketQueue transmit_queue;
  PacketQueue unawaited_queue;  // Frames that nobody waits for go after the others.
  PacketQueue receive_queue;
  bool flow_controlled = false;

  // What each sender has in the transmit queues and in the ring, not yet sent; the senders that wait for
  // one of theirs to be sent, a bit each; and whether one has been since the network thread last looked.
  // Under the queue mutex, as the queues are.
  std::array<u16, ETHER_SENDERS + 1> unsent_of{};
  u64 senders_waiting = 0;
  bool senders_released = false;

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
// The next frame for a ring that has so many frames still to send.
Packet ether_tx_dequeue(ether_softc& unit, u32 unsent_in_ring);
void ether_tx_sent(ether_softc& unit, Packet frame);  // The controller has sent it: the buffer goes back.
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
bool ether_tx_take_released(ether_softc& unit);  // Whether a waiting sender has had a frame sent since.
void ether_input(Packet frame);
void ether_driver_slowtimo(ether_softc& unit);

// These take an IP packet whose `mh_if` is set. A packet that ARP holds back or drops counts as sent.
NetError ether_output(Packet m, const sockaddr& next_hop);
void ether_loopback(Packet m);

// Puts the Ethernet header in front of the data.
void ether_add_header(mbuf& m, const MacAddress& to, const MacAddress& from, u16 type);
void ether_tx_enqueue(ether_softc& unit, Packet frame);

// Whether the sender has fewer than `limit` frames that the unit has yet to send. When it has not, the unit
// wakes the network thread as soon as it has sent one of them.
bool ether_tx_admits(ether_softc& unit, u8 sender, u32 limit);

MacAddress ether_multicast_mac(in_addr group);

// The CRC as a controller's address filter sees it: not inverted, and with its bits reversed.
u32 ether_crc32(std::span<const u8> bytes);

// Supplied by the network thread: frames wait in a receive queue.
void net_wakeup();

}  // namespace zmx
