// The services on UDP. A record is a datagram; for RPC, a byte before it chooses the server and the sender,
// which may be the partner, so that what lies behind the check of the sender is reached too.
#include "rpc/card_rpc.h"
#include "rpc/config_exchange.h"
#include "rpc/router_rpc.h"
#include "rpc/status_rpc.h"
#include "sim/peers/rpc_peer.h"
#include "tests/fuzz/rig.h"

namespace zmx::test::fuzz {
namespace {

// An Ethernet frame's 1500 bytes, less 20 for the IP header and 8 for UDP's. Longer records are
// cut to this, so no datagram needs fragments.
constexpr size_t LARGEST_DATAGRAM = 1472;
constexpr u16 OWN_PORT = 700;
constexpr u8 PARTNER = 202;
constexpr u8 STRANGER = 66;
constexpr u8 REAR_HOST = 250;
constexpr u8 BROADCAST = 255;

struct Service {
  sim::Network network;
  u16 port;
};

// The values index RPC_SERVERS, so the two lists must keep the same order.
enum Server : char { ROUTER, CARD, CONFIG, STATUS, HEARTBEAT };
constexpr Service RPC_SERVERS[] = {
    {sim::BETWEEN_CONTROLLERS, ROUTER_RPC_PORT}, {sim::BACKPLANE_B, CARD_RPC_PORT},
    {sim::BETWEEN_CONTROLLERS, CONFIG_RPC_PORT}, {sim::BETWEEN_CONTROLLERS, STATUS_RPC_PORT},
    {sim::BACKPLANE_B, HEARTBEAT_RPC_PORT},
};
constexpr Service SNMP_AGENT = {sim::BACKPLANE_B, 161};

// The partner, a stranger beside it, or the host behind the rear uplink, which broadcasts there.
enum Sender { FROM_PARTNER, FROM_STRANGER, FROM_REAR_HOST, SENDERS };

// Works out both ends from the sender. The partner and the stranger write to the top controller's
// own address on the service's network. The rear host ignores that network and broadcasts on
// BACKPLANE_B, keeping only the service's port.
void send(Rig& rig, Service service, Input datagram, Sender sender = FROM_PARTNER) {
  const sim::Network network = sender == FROM_REAR_HOST ? sim::BACKPLANE_B : service.network;
  sim::Host& host = rig.host(sender == FROM_PARTNER    ? PARTNER
                             : sender == FROM_STRANGER ? STRANGER
                                                       : REAR_HOST,
                             network);
  const sim::IpAddress to = sender == FROM_REAR_HOST ? sim::address_on(network, BROADCAST)
                                                     : sim::controller_address(Slot::TOP, network);
  host.OnUdp(OWN_PORT, [](const sim::Datagram& /*answer*/) {});
  host.SendUdp(OWN_PORT, {to, service.port}, sim::bytes_of(datagram.substr(0, LARGEST_DATAGRAM)));
  rig.Pass(1ms);
}

// Reverses what run_rpc() does with the first byte. CARD from the rear host gives 1 + 2 * 5 = 11,
// and there 11 % 5 = 1 and 11 / 5 % 3 = 2.
std::string call(Server server, u32 procedure, const sim::Words& arguments, Sender sender = FROM_PARTNER) {
  const auto choice = static_cast<char>(server + sender * std::size(RPC_SERVERS));
  return choice + sim::text_of(sim::bytes_of_words(sim::rpc_call(procedure, arguments)));
}

// In the basic encoding rules; fewer than 128 bytes.
std::string tagged(u8 tag, const std::string& contents) {
  // The braces make a string of two characters, not one character repeated. With its top bit set,
  // the length byte would announce a longer form of length, hence the limit.
  return std::string{static_cast<char>(tag), static_cast<char>(contents.size())} + contents;
}

enum Tag : u8 { INTEGER = 2, OCTETS = 4, NOTHING = 5, OBJECT = 6, SEQUENCE = 0x30 };
enum Request : u8 { GET = 0xA0, GET_NEXT = 0xA1, SET = 0xA3 };

std::string integer(char value) { return tagged(INTEGER, {value}); }

// Builds from the inside out, since a length can be written only once what it counts is complete.
// `value` must come already tagged, as it is appended to the object unchanged.
std::string snmp_message(Request request, const std::string& object, const std::string& value) {
  const std::string binding = tagged(SEQUENCE, tagged(OBJECT, object) + value);
  const std::string fields = integer(1) + integer(0) + integer(0) + tagged(SEQUENCE, binding);
  return tagged(SEQUENCE, integer(0) + tagged(OCTETS, "wrcommx") + tagged(request, fields));
}

}  // namespace

void run_rpc(Input input) {
  Rig& rig = Rig::Get();
  for (Input record : records_of(input)) {
    // This shortens the loop's own copy, so `record` is then the bare datagram. Any byte is a
    // valid choice: 16 gives 16 % 5 = 1, CARD, and 16 / 5 % 3 = 0, the partner.
    const unsigned choice = take_number(record);
    const Service& server = RPC_SERVERS[choice % std::size(RPC_SERVERS)];
    send(rig, server, record, static_cast<Sender>(choice / std::size(RPC_SERVERS) % SENDERS));
    // The bytes are also tried as a reply, straight in the parser. The last of rpc_seeds() is such
    // a reply.
    parse_rpc_reply(sim::bytes_of(record), 1);
  }
}

Seeds rpc_seeds() {
  return {
      joined({call(ROUTER, RPC_PROC_REF_SYNC, {1, 3, 4}),
              call(ROUTER, RPC_PROC_XPT_MTAKE, {1, 3, 4, 2, 0, 0x000B0004, 0x06C00007})}),
      call(ROUTER, RPC_PROC_XPT_INTERROGATE, {1, 3, 4}),
      call(ROUTER, RPC_PROC_ROUTE_TABLE_SUBSET, {1, 3, 4, 10, 4, 1, 0x00010002, 0x00030004}),
      joined({call(CARD, RPC_PROC_FLNK_QUERY_CARD, {0, 0}), call(CARD, RPC_PROC_FLNK_GET_VALUE, {0, 0, 1})}),
      joined({call(CARD, RPC_PROC_FLNK_SET_LXPT, {0, 1, 2, 11, 4}),
              call(CARD, RPC_PROC_FLNK_SET_MULTIPLE_LXPT, {0, 1, 2, 1, 4, 0x000B0004})}),
      joined({call(CARD, RPC_PROC_FLNK_WRITE_BLOCK, {0, RPC_ALL_CARDS, 1, 2, 2, 4, 0x00010002}),
              call(CARD, RPC_PROC_FLNK_READ_BLOCK, {0, 0, 1, 2, 5})}),
      call(CARD, RPC_PROC_FLNK_ADDRESS_REQUEST, {3, 1, 2, 3, 4, 5, 6}),
      joined({call(CONFIG, RPC_PROC_CONFIG_INFO2, {1, 0, 7, 8, 3, 1, 2, 3, 4, 5, 6, 0}),
              call(CONFIG, RPC_PROC_CONFIG_INFO, sim::Words(16)),
              call(CONFIG, RPC_PROC_CONFIG_INFO_REQUEST, sim::Words(7))}),
      joined({call(STATUS, RPC_PROC_FC_STATUS, {0, 9, 1, 0}),
              call(STATUS, RPC_PROC_FC_RELEASE_CONTROL, {0, 9})}),
      call(HEARTBEAT, RPC_PROC_CONTROLLER_HEARTBEAT, {0, 5, 1}),
      joined({call(ROUTER, RPC_PROC_XPT_MTAKE, {1, 3, 4, 1, 0, 0x000B0004}, FROM_REAR_HOST),
              call(CONFIG, RPC_PROC_CONFIG_INFO, sim::Words(16), FROM_STRANGER),
              call(STATUS, RPC_PROC_FC_RELEASE_CONTROL, {0, 9}, FROM_REAR_HOST)}),
      static_cast<char>(CARD) + sim::text_of(sim::bytes_of_words(sim::rpc_reply(1, 0, {1, 2}))),
  };
}

void run_snmp(Input input) {
  Rig& rig = Rig::Get();
  // Unlike RPC's, these records have no leading byte: the whole record is the datagram, and the
  // sender is the partner.
  for (const Input record : records_of(input)) send(rig, SNMP_AGENT, record);
}

Seeds snmp_seeds() {
  const std::string system_name = {0x2B, 6, 1, 2, 1, 1, 5, 0};
  // The prefix is a C string, which ends at its first zero byte, so it can hold none. `rest`
  // carries its own length, so zeros may stand there, as in {58, 3, 1, 0}.
  const auto ours = [](const std::string& rest) { return "\x2B\6\1\4\1\x81\xFD\x59\x32" + rest; };
  const std::string nothing = tagged(NOTHING, "");
  Seeds seeds = {snmp_message(GET, system_name, nothing),
                 snmp_message(SET, system_name, tagged(OCTETS, "Studio")),
                 snmp_message(GET_NEXT, ours({24, 2}), nothing),
                 snmp_message(SET, ours({58, 3, 1, 0}), tagged(OCTETS, "Studio")),
                 snmp_message(SET, ours({58, 3, 13, 1, 2, 12}), integer(1)),
                 snmp_message(SET, ours({58, 4, 1, 1, 2, 7}), integer(0))};
  // GET_NEXT asks for what follows the object named, so that object itself need not exist.
  for (const char table : {10, 11, 12, 13})
    seeds.push_back(snmp_message(GET_NEXT, ours({58, 3, table, 1, 2, 1}), nothing));
  return seeds;
}

}  // namespace zmx::test::fuzz
