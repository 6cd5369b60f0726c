// "Network Configuration". The entries change the settings in memory, where they stay also after "(X)";
// saving stores them for the next start.
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "net/netcfg.h"

namespace zmx {
namespace {

constexpr u32 FLAGS_CLEARED_BY_SAVING = 1;

bool changed = false;

const char* state_of(int network) { return netcfg_get_enabled(network) ? "enabled" : "disabled"; }

void show_first_network() {
  constexpr int NETWORK = NETWORK_BACKPLANE_B;
  const MacAddress mac = netcfg_get_mac(NETWORK);
  printf(" network 1 (backplane 'B' and Front connector) is %s\n", state_of(NETWORK));
  printf(" MAC:               %02x:%02x:%02x:%02x:%02x:%02x\n", mac[0], mac[1], mac[2], mac[3], mac[4],
         mac[5]);
  printf(" ip address:        %s\n", netcfg_format_ip(NETWORK).c_str());
  printf(" netmask address:   %s\n", netcfg_format_netmask(NETWORK).c_str());
  printf(" multicast address 1: %s\n", netcfg_format_multicast(NETWORK).c_str());
  printf(" broadcast address: %s\n", netcfg_format_broadcast().c_str());
}

void show_further_network(int network) {
  const int number = network + 1;
  printf(" network %d (%s) is %s\n", number, netcfg_network_name(network), state_of(network));
  printf(" ip address %d:      %s\n", number, netcfg_format_ip(network).c_str());
  printf(" netmask address %d: %s\n", number, netcfg_format_netmask(network).c_str());
  printf(" multicast address %d: %s\n", number, netcfg_format_multicast(network).c_str());
}

void show() {
  netcfg_init();
  menu_print_border();
  show_first_network();
  menu_print_border();
  printf(" gateway:           %s\n", netcfg_format_gateway().c_str());
  printf(" remote address:    %s\n", netcfg_get_remote_text().value_or(AddressText()).c_str());
  menu_print_border();
  show_further_network(NETWORK_INTER_FC);
  menu_print_border();
  show_further_network(NETWORK_BACKPLANE_A);
  menu_print_border();
}

// `arguments` follow the text in the call of `set`.
void set_address(const char* prompt, auto set, auto... arguments) {
  if (set(ask_text(prompt, ADDRESS_LENGTH).c_str(), arguments...)) changed = true;
}

template <int NETWORK>
void set_ip() {
  set_address("Enter new ip address > ", netcfg_set_ip, NETWORK);
}

template <int NETWORK>
void set_netmask() {
  set_address("Enter new netmask > ", netcfg_set_netmask, NETWORK);
}

template <int NETWORK>
void set_multicast() {
  set_address("Enter new multicast address > ", netcfg_set_multicast, NETWORK);
}

template <int NETWORK>
void enable() {
  Answer prompt;
  prompt.Format("Enable network %d [y/n] > ", NETWORK + 1);
  const std::optional<bool> enabled = ask_yes_or_no(prompt.c_str());
  if (enabled && netcfg_set_enabled(NETWORK, *enabled)) changed = true;
}

AfterSave save() {
  if (!changed) {
    puts("No changes, not saving.");
    return AfterSave::LEAVE;
  }
  puts("Saving network information ... please wait");
  netcfg_clear_flags(FLAGS_CLEARED_BY_SAVING);
  if (!netcfg_commit()) return report_save(false);
  puts("Saving complete");
  puts("Please restart your system to allow new settings to take effect.");
  changed = false;
  return AfterSave::LEAVE;
}

constexpr MenuItem ITEMS[] = {
    {"Set IP Address 1", set_ip<NETWORK_BACKPLANE_B>},
    {"Enable Network 1", enable<NETWORK_BACKPLANE_B>},
    {"Set Netmask 1", set_netmask<NETWORK_BACKPLANE_B>},
    {"Set Multicast Address 1", set_multicast<NETWORK_BACKPLANE_B>},
    {"Set Broadcast Address", [] { set_address("Enter new broadcast address > ", netcfg_set_broadcast); }},
    {"Set Gateway", [] { set_address("Enter new gateway address > ", netcfg_set_gateway); }},
    {"Set remote IP Address", [] { set_address("Enter new remote ip address > ", netcfg_set_remote); }},
    {"Enable Network 2", enable<NETWORK_INTER_FC>},
    {"Set IP Address 2", set_ip<NETWORK_INTER_FC>},
    {"Set Netmask 2", set_netmask<NETWORK_INTER_FC>},
    {"Set Multicast Address 2", set_multicast<NETWORK_INTER_FC>},
    {"Enable Network 3", enable<NETWORK_BACKPLANE_A>},
    {"Set IP Address 3", set_ip<NETWORK_BACKPLANE_A>},
    {"Set Netmask 3", set_netmask<NETWORK_BACKPLANE_A>},
    {"Set Multicast Address 3", set_multicast<NETWORK_BACKPLANE_A>},
};

}  // namespace

constexpr Menu NETWORK_MENU = {"Network Configuration", ITEMS, show, save};

}  // namespace zmx
