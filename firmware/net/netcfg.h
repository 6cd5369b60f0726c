// The addresses of the card's three networks, as they are stored. The running stack reads them only at
// start-up. The start-up and menu threads change them; any thread reads them, without a lock.
#pragma once

#include <optional>

#include "net/address.h"

namespace zmx {

// Each is also the number of its Ethernet unit. The console counts them from 1.
inline constexpr int NETWORK_BACKPLANE_B = 0;  // And the front connector.
inline constexpr int NETWORK_INTER_FC = 1;
inline constexpr int NETWORK_BACKPLANE_A = 2;
inline constexpr int NETCFG_NETWORKS = 3;

// As the console names a network, after its number.
constexpr const char* netcfg_network_name(int network) {
  constexpr const char* NAMES[NETCFG_NETWORKS] = {"backplane 'B'", "inter FC", "backplane 'A'"};
  return network >= 0 && network < NETCFG_NETWORKS ? NAMES[network] : "unknown";
}

// From the settings store: only once, unless forced. A network without a record is disabled, with address 0.
void netcfg_load(bool force);
inline void netcfg_init() { netcfg_load(false); }

// Stores everything, and returns when it is in the flash. False when the flash failed.
bool netcfg_commit();

// 0 or false for a network that does not exist.
in_addr netcfg_get_ip(int network);
in_addr netcfg_get_netmask(int network);
in_addr netcfg_get_broadcast(int network);  // From its address and netmask, not the stored one.
in_addr netcfg_get_multicast(int network);
bool netcfg_multicast_valid(int network);  // As of the last load.
bool netcfg_get_enabled(int network);
in_addr netcfg_get_gateway();

inline AddressText netcfg_format_ip(int network) { return dotted_quad(netcfg_get_ip(network)); }
inline AddressText netcfg_format_netmask(int network) { return dotted_quad(netcfg_get_netmask(network)); }
inline AddressText netcfg_format_multicast(int network) { return dotted_quad(netcfg_get_multicast(network)); }
inline AddressText netcfg_format_gateway() { return dotted_quad(netcfg_get_gateway()); }
inline AddressText netcfg_format_broadcast() {
  return dotted_quad(netcfg_get_broadcast(NETWORK_BACKPLANE_B));
}

// False, and no change, unless the text is a dotted quad and the network exists.
bool netcfg_set_ip(const char* text, int network);
bool netcfg_set_netmask(const char* text, int network);
bool netcfg_set_multicast(const char* text, int network);
bool netcfg_set_gateway(const char* text);
bool netcfg_set_broadcast(const char* text);
bool netcfg_set_enabled(int network, bool enabled);

void netcfg_set_name(const char* text);
void netcfg_clear_flags(u32 bits);

// The partner controller's address. These go straight to the settings store, and need no commit.
in_addr netcfg_get_remote();  // 0 when it is not set.
std::optional<AddressText> netcfg_get_remote_text();
bool netcfg_set_remote(const char* text);

// Zeros for a unit that did not start. -1 is the default interface.
MacAddress netcfg_get_mac(int unit);

}  // namespace zmx
