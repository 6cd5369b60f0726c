#include "net/arp.h"

#include "base/bytes.h"
#include "kernel/print.h"
#include "net/interfaces.h"
#include "net/stack_lock.h"

namespace zmx {
namespace {

constexpr size_t MESSAGE_SIZE = 28;
constexpr u16 HARDWARE_ETHERNET = 1;
constexpr u16 OPERATION_REQUEST = 1;
constexpr u16 OPERATION_REPLY = 2;

// In slow ticks.
constexpr int REQUEST_LIFETIME = 2;
constexpr int RESOLVED_LIFETIME = 1800;

// At most this many packets wait for answers at once, and the one that has waited longest gives way to
// another: packets for forged addresses of a subnet would otherwise leave every buffer waiting for hosts that
// are not there. A host that is there answers long before as many others have been asked for.
constexpr size_t HELD_PACKETS_MAX = 16;

struct ArpMessage {
  u16 operation = 0;
  MacAddress sender_mac{};
  in_addr sender = ADDRESS_ANY;
  MacAddress target_mac{};
  in_addr target = ADDRESS_ANY;
};

struct arpentry {
  enum class State : u8 { FREE, REQUESTED, RESOLVED };

  State state = State::FREE;
  const ether_softc* unit = nullptr;
  in_addr address = ADDRESS_ANY;
  MacAddress mac{};
  int ticks_left = 0;
  mbuf* ae_m = nullptr;  // The newest packet for the address. Only a REQUESTED entry holds one.
  u32 held_at = 0;       // When `ae_m` came, in packets held.
};
using enum arpentry::State;

constexpr size_t ARP_TABLE_SIZE = 256;
std::array<arpentry, ARP_TABLE_SIZE> arptable;

MacAddress read_mac(BigEndianReader& in) {
  MacAddress mac{};
  for (u8& byte : mac) byte = in.U8();
  return mac;
}

std::optional<ArpMessage> parse_message(std::span<const u8> bytes) {
  BigEndianReader in(bytes);
  const u16 hardware = in.U16();
  const u16 protocol = in.U16();
  const u8 hardware_length = in.U8();
  const u8 protocol_length = in.U8();
  const u16 operation = in.U16();
  if (!in.Ok() || in.Remaining() < 2u * (hardware_length + protocol_length)) return std::nullopt;
  if (hardware != HARDWARE_ETHERNET || hardware_length != sizeof(MacAddress)) {
    printf("hardware type/length is wrong %u/%u\n", hardware, hardware_length);
    return std::nullopt;
  }
  if (protocol != ETHER_TYPE_IP || protocol_length != sizeof(in_addr)) {
    puts("protocol type/length is wrong");
    return std::nullopt;
  }
  return ArpMessage{operation, read_mac(in), in.U32(), read_mac(in), in.U32()};
}

// The buffer may be the one that a request came in, so that an empty pool cannot silence us.
void arp_output(ether_softc& unit, Packet m, const MacAddress& to, const ArpMessage& message) {
  if (!m) return;
  m->length = MESSAGE_SIZE;
  m->mh_if = unit.interface;
  BigEndianWriter out(m->bytes());
  out.U16(HARDWARE_ETHERNET).U16(ETHER_TYPE_IP).U8(sizeof(MacAddress)).U8(sizeof(in_addr));
  out.U16(message.operation);
  out.Bytes(message.sender_mac).U32(message.sender).Bytes(message.target_mac).U32(message.target);
  ether_add_header(*m, to, unit.mac, ETHER_TYPE_ARP);
  ether_tx_enqueue(unit, std::move(m));  // The controller pads it.
}

u32 packets_held = 0;  // The clock of `held_at`.

// So that one more packet may wait.
void make_room_to_hold() {
  arpentry* longest = nullptr;
  size_t waiting = 0;
  for (arpentry& entry : arptable) {
    if (entry.ae_m == nullptr) continue;
    ++waiting;
    if (longest == nullptr || static_cast<s32>(entry.held_at - longest->held_at) < 0) longest = &entry;
  }
  if (waiting >= HELD_PACKETS_MAX) m_freem(std::exchange(longest->ae_m, nullptr));
}

// A free entry, or else the question nearest to expiry, or else the answer nearest to expiry. Questions give
// way first: packets from forged addresses of every network would otherwise fill the table with questions for
// hosts that are not there, and no host could be learnt or asked for again until they stopped. An answer to a
// question that gave way is still learnt, as it is addressed to us.
arpentry* entry_to_reuse() {
  arpentry* question = nullptr;
  arpentry* answer = nullptr;
  for (arpentry& entry : arptable) {
    if (entry.state == FREE) return &entry;
    arpentry*& oldest = entry.state == REQUESTED ? question : answer;
    if (oldest == nullptr || entry.ticks_left < oldest->ticks_left) oldest = &entry;
  }
  return question != nullptr ? question : answer;
}

// An entry that was just created is still FREE: the caller gives it its state.
arpentry* arp_lookup(const ether_softc& unit, in_addr address, bool create) {
  arp_lock_check();
  for (arpentry& entry : arptable)
    if (entry.state != FREE && entry.unit == &unit && entry.address == address) return &entry;

  arpentry* entry = create ? entry_to_reuse() : nullptr;
  if (entry != nullptr) {
    m_freem(entry->ae_m);
    *entry = {.unit = &unit, .address = address};
  }
  return entry;
}

// Returns the packet that waited for the sender. A stranger is learnt only when it addresses us, and nobody
// from outside the subnet of the unit that heard it.
Packet learn_sender(const ether_softc& unit, const ArpMessage& message, bool for_us) {
  if (!ether_subnet_holds(unit, message.sender)) return {};
  const ArpLock hold;
  arpentry* entry = arp_lookup(unit, message.sender, for_us);
  if (entry == nullptr) return {};
  entry->state = RESOLVED;
  entry->mac = message.sender_mac;
  entry->ticks_left = RESOLVED_LIFETIME;
  return Packet(std::exchange(entry->ae_m, nullptr));
}

}  // namespace

std::optional<MacAddress> arpresolve(Packet& m, in_addr next_hop) {
  ether_softc& unit = unit_of(*m);
  if (next_hop == ADDRESS_BROADCAST || ether_is_subnet_broadcast(unit, next_hop)) return ETHER_BROADCAST;
  if (next_hop == ADDRESS_ANY) return std::nullopt;
  {
    const ArpLock hold;
    arpentry* entry = arp_lookup(unit, next_hop, true);
    if (entry == nullptr) {
      puts("arpresolve: no free table entries");
      return std::nullopt;
    }
    if (entry->state == RESOLVED) return entry->mac;
    if (entry->ae_m == nullptr) make_room_to_hold();
    m_freem(std::exchange(entry->ae_m, m.Release()));
    entry->held_at = ++packets_held;
    if (entry->state == REQUESTED) return std::nullopt;
    entry->state = REQUESTED;
    entry->ticks_left = REQUEST_LIFETIME;
  }
  arp_request(next_hop, unit);
  return std::nullopt;
}

void arp_input(Packet m) {
  ether_softc& unit = unit_of(*m);
  const std::optional<ArpMessage> message = parse_message(m->bytes());
  if (!message) return;

  const bool for_us = message->target == unit.address;
  Packet held = learn_sender(unit, *message, for_us);
  if (for_us && message->operation == OPERATION_REQUEST) {
    arp_output(unit, std::move(m), message->sender_mac,
               {OPERATION_REPLY, unit.mac, unit.address, message->sender_mac, message->sender});
  }
  if (held) {
    held->mh_if = unit.interface;
    ether_output(std::move(held), {.address = message->sender});
  }
}

void arp_request(in_addr target, ether_softc& unit) {
  arp_output(unit, m_get_for_output(MESSAGE_SIZE), ETHER_BROADCAST,
             {OPERATION_REQUEST, unit.mac, unit.address, MacAddress{}, target});
}

void arp_reply(ether_softc& unit, const MacAddress& to, const MacAddress& target_mac, in_addr target) {
  arp_output(unit, m_get_for_output(MESSAGE_SIZE), to,
             {OPERATION_REPLY, unit.mac, unit.address, target_mac, target});
}

void arp_slowtimo() {
  const ArpLock hold;
  for (arpentry& entry : arptable) {
    if (entry.state == FREE || --entry.ticks_left > 0) continue;
    m_freem(entry.ae_m);
    entry = {};
  }
}

}  // namespace zmx
