/*
 * Keeps one copy in RAM of the network settings: loading fills it from the settings store, the
 * setters change it, and a commit writes it back. The address setters parse their text before they
 * touch a field, so bad text leaves the old value in place. The partner's address has no place in
 * this copy; each call for it goes to the store. The getters for a single network read through a
 * lookup that also answers for numbers out of range.
 */
#include "net/netcfg.h"

#include "kernel/print.h"
#include "net/network.h"
#include "net/nvcfg_net.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

struct NetworkSettings {
  in_addr address = ADDRESS_ANY;
  in_addr netmask = 0;
  bool enabled = false;
  in_addr group = ADDRESS_ANY;
  bool group_valid = false;
};

struct netcfg_settings {
  std::array<NetworkSettings, NETCFG_NETWORKS> networks;
  BoundedString<15> name;
  in_addr gateway = ADDRESS_ANY;
  in_addr broadcast = ADDRESS_ANY;  // Only kept: each unit works out its own.
  u32 flags = 0;
  bool loaded = false;
};

netcfg_settings settings;

bool exists(int network) { return network >= 0 && network < NETCFG_NETWORKS; }
NetworkSettings& settings_of(int network) { return settings.networks[static_cast<size_t>(network)]; }
// Returns a copy, and for an unknown number a record with the default values, so the getters need
// no range check of their own. `settings_of` has none, so its callers must check first or count
// within the range.
NetworkSettings view_of(int network) { return exists(network) ? settings_of(network) : NetworkSettings{}; }

bool assign(in_addr& field, const char* text) {
  const std::optional<in_addr> address = parse_dotted_quad(text);
  if (address) field = *address;
  return address.has_value();
}

// Whether a network is enabled is not a field of the stored record: the presence of the record
// says it. `commit_network` keeps to the same rule by erasing the record of a disabled network.
void load_network(int network) {
  const std::optional<net_preset> stored = recall_port_settings(network);
  const net_preset preset = stored.value_or(net_preset{});
  settings_of(network).enabled = stored.has_value();
  settings_of(network).address = preset.address;
  settings_of(network).netmask = preset.netmask;

  // Every record has a copy of what is common to all, but only the first one's counts.
  if (network != NETWORK_BACKPLANE_B) return;
  settings.name = preset.name;
  settings.gateway = preset.gateway;
  settings.broadcast = preset.broadcast;
  settings.flags = preset.flags;
}

void load_groups() {
  const std::optional<MulticastGroups> groups = recall_multicast_settings();
  if (!groups) {
    puts("Multicast IP not set");
    // Only the flags are reset here; on a forced reload the groups keep the values that they had.
    for (NetworkSettings& network : settings.networks) network.group_valid = false;
    return;
  }
  for (int n = 0; n < NETCFG_NETWORKS; ++n) {
    NetworkSettings& network = settings_of(n);
    network.group = (*groups)[static_cast<size_t>(n)];
    network.group_valid = network.group >= FIRST_MULTICAST_ADDRESS;
    printf(network.group_valid ? "Multicast IP %d valid\n" : "Multicast IP %d not valid\n", n);
  }
}

// Erasing also drops the stored address and netmask, so a network that is disabled and committed
// comes back from the next load with neither. The gateway, broadcast and flags are written into
// each record, but a load takes them from that of `NETWORK_BACKPLANE_B` alone.
void commit_network(int n) {
  const NetworkSettings& network = settings_of(n);
  if (!network.enabled) return erase_port_settings(n);
  // The name is always stored as zeros.
  commit_port_settings(
      {{}, network.address, network.netmask, settings.gateway, settings.broadcast, settings.flags}, n);
}

}  // namespace

void netcfg_load(bool force) {
  // A forced load overwrites the copy in RAM, and with it the changes to it that were not
  // committed.
  if (settings.loaded && !force) return;
  for (int network = 0; network < NETCFG_NETWORKS; ++network) load_network(network);
  settings.loaded = true;
  load_groups();
  const auto& [b, inter_fc, a] = settings.networks;
  printf("retrieved ip addrs/masks/enabled (%x,%x,%d) (%x,%x,%d) (%x,%x,%d)\n", b.address, b.netmask,
         b.enabled, inter_fc.address, inter_fc.netmask, inter_fc.enabled, a.address, a.netmask, a.enabled);
}

bool netcfg_commit() {
  for (int network = NETCFG_NETWORKS - 1; network >= 0; --network) commit_network(network);
  const auto& [b, inter_fc, a] = settings.networks;
  // A failure here only prints a warning; the result of the commit depends on the flush alone.
  if (!commit_multicast_settings({b.group, inter_fc.group, a.group}))
    puts("Warning! nv store failed for PRESET_MULTICAST_IP");
  if (!nv_flush()) return false;
  puts("Please restart for network setting to take effect.");
  return true;
}

in_addr netcfg_get_ip(int network) { return view_of(network).address; }
in_addr netcfg_get_netmask(int network) { return view_of(network).netmask; }
in_addr netcfg_get_multicast(int network) { return view_of(network).group; }
bool netcfg_multicast_valid(int network) { return view_of(network).group_valid; }
bool netcfg_get_enabled(int network) { return view_of(network).enabled; }
in_addr netcfg_get_gateway() { return settings.gateway; }

in_addr netcfg_get_broadcast(int network) {
  return exists(network) ? netcfg_get_ip(network) | ~netcfg_get_netmask(network) : ADDRESS_ANY;
}

bool netcfg_set_ip(const char* text, int network) {
  return exists(network) && assign(settings_of(network).address, text);
}

bool netcfg_set_netmask(const char* text, int network) {
  return exists(network) && assign(settings_of(network).netmask, text);
}

bool netcfg_set_multicast(const char* text, int network) {
  return exists(network) && assign(settings_of(network).group, text);
}

bool netcfg_set_gateway(const char* text) { return assign(settings.gateway, text); }
bool netcfg_set_broadcast(const char* text) { return assign(settings.broadcast, text); }

bool netcfg_set_enabled(int network, bool enabled) {
  if (exists(network)) settings_of(network).enabled = enabled;
  return exists(network);
}

void netcfg_set_name(const char* text) { settings.name.Assign(text); }
void netcfg_clear_flags(u32 bits) { settings.flags &= ~bits; }

std::optional<AddressText> netcfg_get_remote_text() { return recall_remote_settings(); }

// A missing record and a stored text that does not parse give the same answer;
// `netcfg_get_remote_text` tells them apart.
in_addr netcfg_get_remote() {
  const std::optional<AddressText> text = netcfg_get_remote_text();
  return text ? parse_dotted_quad(text->c_str()).value_or(ADDRESS_ANY) : ADDRESS_ANY;
}

// Stores the parsed address formatted anew, not the caller's text, and writes nothing when the
// text does not parse.
bool netcfg_set_remote(const char* text) {
  const std::optional<in_addr> address = parse_dotted_quad(text);
  return address && commit_remote_settings(dotted_quad(*address));
}

MacAddress netcfg_get_mac(int unit) { return get_mac_address(unit); }

}  // namespace zmx
