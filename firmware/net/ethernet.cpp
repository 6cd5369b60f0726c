/*
 * Moves frames between the drivers and the protocols above, through queues in each unit. A
 * received frame waits in the receive queue; once dequeued, it goes to ether_input, which strips
 * the header and picks IP or ARP by type. An outgoing IP packet gets its destination from the
 * multicast group or from ARP, then a header and padding, and waits until the driver takes it for
 * its ring. Counts per sender rise when a frame is queued and fall when the driver reports it
 * sent, so that a sender at its limit can wait for a wakeup.
 */
#include "net/ethernet.h"

#include "base/bytes.h"
#include "kernel/print.h"
#include "net/arp.h"
#include "net/interfaces.h"
#include "net/ip.h"

namespace zmx {
namespace {

constexpr size_t TYPE_OFFSET = 12;
constexpr size_t SHORTEST_FRAME = 60;  // Without the CRC.

// Frames in a receive queue.
constexpr int RECEIVE_QUEUE_LIMIT = 33;
// The frame that finds 29 queued asks for the hold-back; it and three more still fit before the
// limit of 33. The wide gap down to 7 keeps the state from flipping at every frame.
constexpr int HOLD_BACK_FROM = 29;
constexpr int RESUME_AT = 7;

// A frame that nobody waits for gives way to those that somebody does: it goes to the ring only while
// the ring has fewer than this many frames to send, so that others never queue behind many of them, and it
// is dropped while the pool has fewer than this many buffers free for what arrives, or while this many of
// its kind wait already (a burst that the receive queue held).
constexpr u32 UNAWAITED_IN_RING = 4;
constexpr u32 UNAWAITED_LEAVE_FREE = 12;
constexpr int UNAWAITED_QUEUE_LIMIT = RECEIVE_QUEUE_LIMIT + 1;

bool receiving = false;

// Both callers hold the queue mutex, so the driver's function runs under it. That function must
// record the new state itself, or it is called again for each later frame past the mark.
void set_flow_control(ether_softc& unit, bool hold_back) {
  if (unit.flow_controlled == hold_back) return;
  if (unit.ops->flow_control != nullptr) {
    unit.ops->flow_control(unit, hold_back);
  } else {
    unit.flow_controlled = hold_back;
  }
}

// Runs on either event, so whichever of link and address comes second sends the announcement.
void announce_address(ether_softc& unit) {
  if (!unit.link_up || !unit.address_set) return;
  arp_request(unit.address, unit);
  arp_reply(unit, ETHER_BROADCAST, unit.mac, unit.address);
}

void transmit_ip(ether_softc& unit, Packet m, const MacAddress& to) {
  // The header goes on first, for its 14 bytes count towards the 60: a 40-byte packet becomes 54
  // and gets six zeros.
  ether_add_header(*m, to, unit.mac, ETHER_TYPE_IP);
  while (m->length < SHORTEST_FRAME) m->data[m->length++] = 0;
  ether_tx_enqueue(unit, std::move(m));
}

}  // namespace

void ether_softc_init(ether_softc& unit, const ether_driver_ops& ops) { unit.ops = &ops; }

void ether_set_rx_enabled(bool enabled) { receiving = enabled; }

void ether_rx_enqueue(ether_softc& unit, Packet frame) {
  if (!receiving) return;
  frame->flags |= M_PKTHDR;
  frame->mh_if = unit.interface;
  {
    const MutexLock hold(unit.queue_mutex);
    if (unit.receive_queue.size() >= RECEIVE_QUEUE_LIMIT) return;
    if (unit.receive_queue.size() >= HOLD_BACK_FROM) set_flow_control(unit, true);
    unit.receive_queue.Push(std::move(frame));
  }
  net_wakeup();
}

Packet ether_rx_dequeue(ether_softc& unit) {
  const MutexLock hold(unit.queue_mutex);
  Packet frame = unit.receive_queue.Pop();
  if (unit.receive_queue.size() <= RESUME_AT) set_flow_control(unit, false);
  return frame;
}

void ether_tx_enqueue(ether_softc& unit, Packet frame) {
  {
    const MutexLock hold(unit.queue_mutex);
    const bool unawaited = (frame->flags & M_UNAWAITED) != 0;
    PacketQueue& queue = unawaited ? unit.unawaited_queue : unit.transmit_queue;
    // Turned away before it is counted: ether_tx_sent never sees such a frame, so its count would
    // never come down.
    if (unawaited && (m_available() < UNAWAITED_LEAVE_FREE || queue.size() >= UNAWAITED_QUEUE_LIMIT)) return;
    ++unit.unsent_of[frame->sender];
    queue.Push(std::move(frame));
  }
  // Outside the mutex, since a driver that fills its ring at once comes back through
  // ether_tx_dequeue, which takes it.
  unit.ops->start(unit);
}

Packet ether_tx_dequeue(ether_softc& unit, u32 unsent_in_ring) {
  const MutexLock hold(unit.queue_mutex);
  if (Packet frame = unit.transmit_queue.Pop()) return frame;
  return unsent_in_ring < UNAWAITED_IN_RING ? unit.unawaited_queue.Pop() : Packet();
}

void ether_tx_sent(ether_softc& unit, Packet frame) {
  bool released = false;
  {
    const MutexLock hold(unit.queue_mutex);
    const u8 sender = frame->sender;
    --unit.unsent_of[sender];
    // Sender 0 is counted but has no bit, and its shift would be by -1. Sender 3 has the value 4.
    const u64 bit = sender == 0 ? 0 : u64{1} << (sender - 1);
    released = (unit.senders_waiting & bit) != 0;
    // One frame sent ends the wait, even if the sender is still at its limit; asking again through
    // ether_tx_admits renews it.
    unit.senders_waiting &= ~bit;
    unit.senders_released |= released;
  }
  if (released) net_wakeup();
}

bool ether_tx_take_released(ether_softc& unit) {
  const MutexLock hold(unit.queue_mutex);
  // Read and cleared in one hold, so that a release in between is not lost.
  return std::exchange(unit.senders_released, false);
}

// The driver takes its ring's lock before the queue's, so they are taken one after the other.
bool ether_tx_admits(ether_softc& unit, u8 sender, u32 limit) {
  ZMX_ASSERT(sender >= 1 && sender <= ETHER_SENDERS);
  if (unit.ops->give_back_sent != nullptr) unit.ops->give_back_sent(unit);
  // The count is checked and the wait noted in one hold. Otherwise the last outstanding frame
  // could be sent in between, and no wakeup would follow.
  const MutexLock hold(unit.queue_mutex);
  if (unit.unsent_of[sender] < limit) return true;
  unit.senders_waiting |= u64{1} << (sender - 1);
  return false;
}

void ether_set_address(ether_softc& unit, in_addr address, in_addr netmask) {
  unit.address = address;
  unit.netmask = netmask;
  unit.class_mask = class_mask_of(address);
  // Taken from the address class, not from the netmask. It replaces whatever ether_set_broadcast
  // stored, so a broadcast address of one's own has to be set after this call.
  unit.broadcast = address | ~unit.class_mask;
  unit.address_set = true;
  announce_address(unit);
}

void ether_link_changed(ether_softc& unit, bool up) {
  unit.link_up = up;
  announce_address(unit);
}

bool ether_is_subnet_broadcast(const ether_softc& unit, in_addr address) {
  return address == (unit.address | ~unit.netmask) || address == (unit.address & unit.netmask);
}

bool ether_subnet_holds(const ether_softc& unit, in_addr address) {
  return unit.address != ADDRESS_ANY && same_network(address, unit.address, unit.netmask);
}

bool ether_is_member(const ether_softc& unit, in_addr group) {
  for (const Membership& membership : unit.memberships)
    if (membership.group == group) return true;
  return false;
}

void ether_driver_slowtimo(ether_softc& unit) {
  if (unit.ops->slow_timer != nullptr) unit.ops->slow_timer(unit);
}

void ether_input(Packet frame) {
  if (frame->length < ETHER_HEADER_SIZE) return;
  const u16 type = load_be16(frame->data + TYPE_OFFSET);
  m_adj(*frame, ETHER_HEADER_SIZE);
  if (type == ETHER_TYPE_IP) {
    ip_input(std::move(frame));
  } else if (type == ETHER_TYPE_ARP) {
    arp_input(std::move(frame));
  }
}

void ether_add_header(mbuf& m, const MacAddress& to, const MacAddress& from, u16 type) {
  BigEndianWriter(m_prepend(m, ETHER_HEADER_SIZE)).Bytes(to).Bytes(from).U16(type);
}

NetError ether_output(Packet m, const sockaddr& next_hop) {
  ether_softc& unit = unit_of(*m);
  if (next_hop.family != FAMILY_INET) {
    puts(" ether_output: wrong sa family");
    return NET_EAFNOSUPPORT;
  }
  // arpresolve may take the packet out of `m`, so without an address `m` is not touched again.
  const std::optional<MacAddress> to = is_multicast(next_hop.address) ? ether_multicast_mac(next_hop.address)
                                                                      : arpresolve(m, next_hop.address);
  if (to) transmit_ip(unit, std::move(m), *to);
  return NET_OK;
}

// Goes through the receive queue rather than straight to ether_input, so the packet is handled
// later like any other, and is dropped likewise when the queue is full or receiving is off.
void ether_loopback(Packet m) {
  ether_softc& unit = unit_of(*m);
  ether_add_header(*m, unit.mac, unit.mac, ETHER_TYPE_IP);
  ether_rx_enqueue(unit, std::move(m));
}

// Only the low 23 bits of the group fit, so 32 groups share each address: a second byte of 129
// gives 1, just as 1 does.
MacAddress ether_multicast_mac(in_addr group) {
  return {0x01,
          0x00,
          0x5E,
          static_cast<u8>(group >> 16 & 0x7F),
          static_cast<u8>(group >> 8),
          static_cast<u8>(group)};
}

u32 ether_crc32(std::span<const u8> bytes) {
  // Feeding each byte's lowest bit first into a register that shifts left gives the reversed result directly.
  constexpr u32 POLYNOMIAL = 0x04C11DB7;
  u32 crc = 0xFFFFFFFF;
  for (const u8 byte : bytes) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool carry = ((crc >> 31) ^ (byte >> bit & 1)) != 0;
      crc = crc << 1 ^ (carry ? POLYNOMIAL : 0);
    }
  }
  return crc;
}

}  // namespace zmx
