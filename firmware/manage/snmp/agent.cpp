/*
 * Answers SNMP requests over UDP, one at a time. Start-up loads the communities, opens and binds
 * the endpoint, and only then creates the thread, which loops over receiving, parsing, checking
 * the community, processing and replying. The settings are written while opening and only read
 * afterwards, so they need no lock.
 */
#include "manage/snmp/agent.h"

#include "kernel/print.h"
#include "kernel/thread.h"
#include "kernel/time_base.h"
#include "manage/snmp/request.h"
#include "manage/snmp/snmp_settings.h"
#include "manage/snmp/traps.h"
#include "manage/snmp/variables.h"
#include "net/netcfg.h"
#include "net/network.h"
#include "net/udp.h"

namespace zmx {
namespace {

constexpr u16 SNMP_PORT = 161;
constexpr int THREAD_PRIORITY = 19;
constexpr u32 THREAD_STACK_SIZE = 0x8000;
constexpr u32 MS_PER_TIME_TICK = 10;

kthread agent_thread;
udp_endpoint endpoint;
std::array<u8, SNMP_MAX_MESSAGE> datagram;  // The request, and then its response.

std::optional<in_addr> agent_address;
VarAccessFunction access_function = nullptr;
WireCommunity read_only_community;
WireCommunity read_write_community;
u64 opened_at_ms = 0;

// The read-write community admits every request type, the read-only one everything but a set.
bool snmp_check_community(const snmp_pdu& request) {
  return request.community == read_write_community ||
         (request.type != PDU_SET && request.community == read_only_community);
}

int snmp_agent_thread(void* /*unused*/) {
  // The result is ignored, so a refused or malformed message just leads to the next wait. The
  // endpoint must already be bound: otherwise each call would return -1 at once and this loop
  // would spin.
  for (;;) snmp_serve_request();
}

}  // namespace

void snmp_start() {
  // Comes before the agent starts, because its thread may serve a request as soon as it exists.
  snmp_card_vars_init();
  const Community read = snmp_load_read_community();
  const Community write = snmp_load_write_community();
  if (snmp_agent_start(hardware_func, read.c_str(), write.c_str()) == 0) {
    refresh_trap_dests();
  } else {
    puts("  FAILED!!!!!");
  }
}

int snmp_agent_start(VarAccessFunction access, const char* read_community, const char* write_community) {
  const int result = snmp_agent_open(access, read_community, write_community, SNMP_PORT, "0.0.0.0");
  if (result == 0)
    kthread_create(&agent_thread, "SNMP_AGNT", THREAD_PRIORITY, snmp_agent_thread, nullptr,
                   THREAD_STACK_SIZE);
  return result;
}

int snmp_agent_open(VarAccessFunction access, const char* read_community, const char* write_community,
                    u16 port, const char* local_address) {
  std::optional<in_addr> address = parse_dotted_quad(local_address);
  if (!address) return 1;
  if (*address == ADDRESS_ANY) get_address(&*address, nullptr, NETWORK_BACKPLANE_B);

  access_function = access;
  read_only_community.Assign(read_community);
  read_write_community.Assign(write_community);
  opened_at_ms = tb_now_ms();
  agent_address = address;

  udp_socket(&endpoint);
  // If binding fails, the socket is closed again and the result is 1, so snmp_agent_start creates
  // no thread.
  if (udp_bind(&endpoint, {*address, port}) == 0) return 0;
  udp_close(&endpoint);
  return 1;
}

int snmp_serve_request() {
  if (!endpoint.bound) return -1;
  sockaddr manager;
  const int length = udp_recvfrom(&endpoint, datagram, &manager);
  if (length <= 0) return length;

  snmp_pdu pdu;
  const auto request = std::span(datagram).first(static_cast<size_t>(length));
  if (const int failure = snmp_parse_message(request, SNMP_VERSION_1, pdu); failure != 0) return failure;
  if (!snmp_check_community(pdu)) return SNMP_WRONG_COMMUNITY;

  // The response overwrites the request in the same buffer. From here on the pdu must hold copies,
  // not views, of whatever it still needs from the datagram.
  BigEndianWriter response(datagram);
  if (const int failure = snmp_process_request(pdu, access_function, response); failure != 0) return failure;
  return udp_sendto(&endpoint, response.Written(), manager);
}

std::optional<in_addr> snmp_agent_address() { return agent_address; }

// Ticks are 10 ms, so 12,345 ms after opening gives 1234. The 32-bit count wraps to 0 after about
// 497 days.
u32 snmp_uptime() { return static_cast<u32>((tb_now_ms() - opened_at_ms) / MS_PER_TIME_TICK); }

}  // namespace zmx
