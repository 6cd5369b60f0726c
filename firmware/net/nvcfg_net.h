// The network's records in the settings store, and their layouts. For threads.
#pragma once

#include <array>
#include <optional>

#include "net/address.h"

namespace zmx {

// One network's. It exists exactly while the network is enabled.
struct net_preset {
  BoundedString<15> name;
  in_addr address = ADDRESS_ANY;
  in_addr netmask = ADDRESS_ANY;
  in_addr gateway = ADDRESS_ANY;
  in_addr broadcast = ADDRESS_BROADCAST;
  u32 flags = 0;
};

std::optional<net_preset> recall_port_settings(int network);  // Says on the console what it found.
void commit_port_settings(const net_preset& preset, int network);
void erase_port_settings(int network);

using MulticastGroups = std::array<in_addr, 3>;
std::optional<MulticastGroups> recall_multicast_settings();
bool commit_multicast_settings(const MulticastGroups& groups);

std::optional<AddressText> recall_remote_settings();
bool commit_remote_settings(const AddressText& partner);

inline constexpr int MAX_ROUTE_NUMBER = 30;

struct nvcfg_route_t {
  static constexpr int STORED_SIZE = 12;

  in_addr destination = ADDRESS_ANY;
  in_addr netmask = ADDRESS_ANY;
  in_addr gateway = ADDRESS_ANY;
};

// How many bytes it read, or -1 when there is no record. The route is good only with STORED_SIZE.
int recall_route_settings(nvcfg_route_t* route, int entry);

// The trap destinations that the console sets. An empty place is 0.
using TrapDestinations = std::array<in_addr, 5>;
std::optional<TrapDestinations> recall_snmp_settings();
bool commit_snmp_settings(const TrapDestinations& destinations);

}  // namespace zmx
