#include "manage/snmp/traps.h"

#include "base/assert.h"
#include "base/c_string.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "manage/snmp/agent.h"
#include "manage/snmp/snmp_settings.h"
#include "net/udp.h"

namespace zmx {
namespace {

constexpr u16 TRAP_PORT = 162;
constexpr u32 COLD_START_REPEAT_MS = 1500;

// Not the enterprise of the fault traps: managers in the field match on this one.
constexpr u32 COLD_START_ENTERPRISE[] = {1, 3, 6, 1, 4, 1, 8072, 3, 2, 255};

struct TrapDestination {
  udp_endpoint endpoint;
  sockaddr peer;
  s32 version = SNMP_VERSION_1;
  WireCommunity community;
};

kthread_mutex table_mutex;
std::array<TrapDestination, MAX_TRAP_DESTS> table;
size_t table_size = 0;

// The mutex lets these be shared, which keeps them off the stack of every thread that reports a fault.
snmp_pdu trap;
std::array<u8, SNMP_MAX_MESSAGE> datagram;

std::span<TrapDestination> destinations() {
  ZMX_ASSERT(kthread_owns(table_mutex));
  return std::span(table).first(table_size);
}

void snmp_trap_broadcast() {
  for (TrapDestination& destination : destinations()) {
    trap.version = destination.version;
    trap.community = destination.community;
    trap.agent_address = destination.endpoint.local.address;
    trap.time_stamp = snmp_uptime();

    BigEndianWriter out(datagram);
    if (const int failure = snmp_build_message(trap, out); failure != 0) {
      printf("Error generating trap packet %d\n", failure);
    } else {
      udp_sendto(&destination.endpoint, out.Written(), destination.peer);
    }
  }
}

}  // namespace

TrapTableLock::TrapTableLock() : MutexLock(table_mutex) {}

void snmp_send_trap(GenericTrap generic, s32 specific, OidView enterprise,
                    std::span<const snmp_varbind> bindings) {
  const TrapTableLock hold;
  trap.type = PDU_TRAP;
  trap.enterprise = enterprise;
  trap.generic_trap = generic;
  trap.specific_trap = specific;
  trap.binding_count = std::min(bindings.size(), trap.bindings.size());
  std::ranges::copy(bindings.first(trap.binding_count), trap.bindings.begin());
  snmp_trap_broadcast();
}

void snmp_send_coldstart() { snmp_send_trap(TRAP_COLD_START, 0, COLD_START_ENTERPRISE); }

void snmp_clear_trap_dests() {
  for (TrapDestination& destination : destinations()) udp_close(&destination.endpoint);
  table_size = 0;
}

int snmp_add_trap_dest(const char* address) {
  BoundedString<AddressText::capacity() + 1 + WireCommunity::capacity()> text;
  text.Format("%s:%s", AddressText(address).c_str(), snmp_trap_community());
  return snmp_trap_endpoint_add(text.c_str(), SNMP_VERSION_1);
}

int snmp_trap_endpoint_add(const char* address_colon_community, s32 version) {
  const std::optional<in_addr> own_address = snmp_agent_address();
  if (!own_address) return -1;
  const char* const colon = strchr(address_colon_community, ':');
  const in_addr address = parse_dotted_quad(address_colon_community).value_or(ADDRESS_ANY);
  if (destinations().size() == table.size() || colon == nullptr || address == ADDRESS_ANY) return 1;

  TrapDestination& destination = table[table_size];
  udp_socket(&destination.endpoint);
  if (udp_bind(&destination.endpoint, {*own_address}) != 0) {
    udp_close(&destination.endpoint);
    return 1;
  }
  destination.peer = {address, TRAP_PORT};
  destination.version = version;
  destination.community.Assign(colon + 1);
  ++table_size;
  return 0;
}

void snmp_replace_trap_dests(std::span<const in_addr> addresses) {
  std::array<bool, MAX_TRAP_DESTS> added{};
  ZMX_ASSERT(addresses.size() <= added.size());
  {
    const TrapTableLock hold;
    snmp_clear_trap_dests();
    std::ranges::transform(addresses, added.begin(), [](in_addr address) {
      return snmp_add_trap_dest(dotted_quad(address).c_str()) == 0;
    });
  }

  // Only now, for the card poll must not wait behind the console to send a trap.
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (added[i]) {
      printf("added trap destination %s\n", dotted_quad(addresses[i]).c_str());
    } else {
      printf("%s error adding trap session\n", "refresh_trap_dests");
    }
  }
}

void refresh_trap_dests() {
  const TrapList stored = TrapList::Load();
  snmp_replace_trap_dests(stored.addresses());
  if (stored.size() == 0) return;

  // Twice, because the first may leave before the link is up.
  snmp_send_coldstart();
  sleep_ms(COLD_START_REPEAT_MS);
  snmp_send_coldstart();
}

}  // namespace zmx
