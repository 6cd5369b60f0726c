/*
 * Builds the clients of a campaign, as the rig's mode requires. Each clerk and TCP client gets a
 * host number of its own, counted up from FIRST_HOST. The deques own the clients; the pointer
 * lists are filled last and select from them.
 */
#include "tests/campaign/crew.h"

namespace zmx::test::campaign {
namespace {

constexpr u8 FIRST_HOST = 10;
constexpr u16 ROUTER_PORTS[] = {3737, 3738};
constexpr u16 CORE_PORTS[] = {25, 4000, 4003};
constexpr u32 CORE_BAUD = 38400;

}  // namespace

Crew::Crew(Rig& rig, Ledger& ledger) {
  const bool master_mode = rig.options().master_mode;
  u8 number = FIRST_HOST;
  const auto connect = [&](Slot slot, u16 port, Server server) {
    // Ports 3738 and 4000 are even and go to BACKPLANE_A; 3737, 25 and 4003 go to BACKPLANE_B.
    const sim::Network network = port % 2 == 0 ? sim::BACKPLANE_A : sim::BACKPLANE_B;
    tcp.emplace_back(rig, ledger, rig.host(number++, network), slot, port, server);
  };
  for (const Slot slot : SLOTS) {
    clerks.emplace_back(rig, rig.host(number++), slot);
    // Router ports come first: Checks::CheckTables reads its reference table through tcp.front().
    for (const u16 port : ROUTER_PORTS) connect(slot, port, Server::ROUTER);
    if (master_mode) {
      for (const u16 port : CORE_PORTS) connect(slot, port, Server::CORE);
    } else {
      serial.emplace_back(rig, ledger, "S5", slot, Server::ROUTER);
    }
  }
  serial.emplace_back(rig, ledger, "S1", std::nullopt, master_mode ? Server::CORE : Server::ROUTER);
  tlink.emplace_back(rig, ledger, "T1");
  if (master_mode) {
    // A controller that is starting has the port at another rate, until its core has read the configuration.
    rig.serial("S1").SetFormat({.baud = CORE_BAUD});
  } else {
    serial.emplace_back(rig, ledger, "S4", std::nullopt, Server::ROUTER);
    takers.push_back(&tlink.front());
  }

  for (TcpOperator& user : tcp) talvex.push_back(&user);
  for (SerialOperator& user : serial) talvex.push_back(&user);
  takers.insert(takers.end(), talvex.begin(), talvex.end());
}

}  // namespace zmx::test::campaign
