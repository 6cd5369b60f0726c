#include "startup/network_start.h"

#include "kernel/print.h"
#include "net/interfaces.h"
#include "net/mfe/driver.h"
#include "net/netcfg.h"
#include "net/network.h"
#include "net/stack_lock.h"

namespace zmx {
namespace {

constexpr u32 PACKET_BUFFERS = 256;  // The three receive rings hold 192 of them.
constexpr int INTERRUPT_LEVEL = 15;
constexpr int THREAD_PRIORITY = 18;

// A disabled network's unit runs too, with address 0.
void net_unit_setup(int network) {
  const auto number = static_cast<u32>(network);
  ether_softc* unit = mfe_init_clock(number, MFE_USUAL_SOURCE, INTERRUPT_LEVEL, nullptr, 0);
  if (unit == nullptr) return;
  printf("Ethernet unit %d IP %s\n", network, netcfg_format_ip(network).c_str());
  printf("Ethernet unit %d Broadcast %s\n", network, dotted_quad(netcfg_get_broadcast(network)).c_str());
  ether_set_address(*unit, netcfg_get_ip(network), netcfg_get_netmask(network));
  ether_set_broadcast(*unit, netcfg_get_broadcast(network));
  if (network == NETWORK_BACKPLANE_A) {
    Ifmgr::Instance().Init_add_default_if(number, *unit);
  } else {
    Ifmgr::Instance().Init_add_if(number, *unit);
  }
}

}  // namespace

void set_backdoor_network() {
  netcfg_set_name("backdoor");
  netcfg_set_ip("192.170.1.1", NETWORK_BACKPLANE_B);
  netcfg_set_netmask("255.255.255.0", NETWORK_BACKPLANE_B);
  netcfg_set_gateway("0.0.0.0");
  netcfg_set_broadcast("255.255.255.255");
  netcfg_set_enabled(NETWORK_BACKPLANE_B, true);
  netcfg_commit();
}

void start_network() {
  const int token = net_init(NETCFG_NETWORKS, PACKET_BUFFERS, 0, 0);
  {
    const ArpLock hold;
    for (int network = 0; network < NETCFG_NETWORKS; ++network) net_unit_setup(network);
  }
  net_start(THREAD_PRIORITY, token);
  set_gateway(netcfg_get_gateway());
  ether_set_rx_enabled(true);
  netcfg_init();
}

}  // namespace zmx
