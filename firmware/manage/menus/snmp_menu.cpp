// "SNMP Setup". Its two menus edit copies, which are loaded afresh whenever it is drawn. Saved trap
// destinations count at once, saved communities from the next start.
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "manage/snmp/snmp_settings.h"
#include "router/cards/zmx_router.h"

namespace zmx {
namespace {

constexpr char RULE[] = "----------------------------------";

// The record has room for one more, but the agent answers no request that uses it.
constexpr size_t COMMUNITY_LENGTH = 15;

TrapList traps;
Community read_community;
Community write_community;

// Replacing the three copies together also drops edits made in either submenu that were not saved.
void load_copies() {
  traps = TrapList::Load();
  read_community = snmp_load_read_community();
  write_community = snmp_load_write_community();
}

void show_traps() {
  puts(RULE);
  if (traps.size() == 0) puts("No Trap Destinations Assigned");
  int position = 0;
  // Positions are shown from 1 in list order. remove_trap takes the same number and subtracts 1 to
  // get the index.
  for (const in_addr address : traps.addresses())
    printf("Trap Destination %d: %s\n", ++position, dotted_quad(address).c_str());
  printf("%s\n\n", RULE);
}

void add_trap() {
  // Checked before the prompt, so with a full list no address is asked for.
  if (traps.size() == TrapList::CAPACITY) {
    printf("ERR - maximum %d trap destinations allowed\n", TrapList::CAPACITY);
    return;
  }
  const Answer text = ask_text("Enter new trap destination IP address > ", ADDRESS_LENGTH);
  const in_addr address = parse_dotted_quad(text.c_str()).value_or(ADDRESS_ANY);
  if (address != ADDRESS_ANY) return traps.Add(address);
  print_refusal("invalid ip address");
}

void remove_trap() {
  if (traps.size() == 0) {
    puts("no trap destinations specified");
    return;
  }
  // The upper bound is the present size of the list: with three destinations, 1 to 3 are valid and
  // become the indexes 0 to 2.
  printf("Enter the Trap Position 1 - %d > ", traps.size());
  if (const auto position = read_number({.length = 1, .lowest = 1, .highest = traps.size()}))
    return traps.Remove(*position - 1);
  print_refusal("unassigned trap position");
}

// The cards get the list as it stands, saved or not.
void copy_traps_to_cards() {
  const CZMXRouter* const router = published_router();
  if (router == nullptr) return;
  // Every slot of every card is cleared before the first address goes out, so a destination
  // removed from the list does not linger on a card. With an empty list this clearing is all that
  // happens.
  for (int slot = TrapList::CAPACITY - 1; slot >= 0; --slot) {
    for (u32 card = 0; card < MAX_ZMX_CARDS; ++card)
      router->ClearCardTrapAddress(card, static_cast<u16>(slot));
  }
  for (const in_addr address : traps.addresses()) {
    for (u32 card = 0; card < MAX_ZMX_CARDS; ++card) router->SendCardTrapAddress(card, address);
  }
}

AfterSave save_traps() {
  puts("Saving SNMP information ... please wait");
  // The destinations in use are replaced only after the list is stored. On failure the function
  // returns before that, and report_save keeps the menu open with the edits.
  if (!traps.Save()) return report_save(false);
  puts("Saving complete");
  // Success does not go through report_save, because its message asks for a reboot and these
  // destinations take effect here.
  snmp_replace_trap_dests(traps.addresses());
  return AfterSave::LEAVE;
}

constexpr MenuItem TRAP_ITEMS[] = {
    {"Set Trap IP Address", add_trap},
    {"Remove Trap IP Address", remove_trap},
    {"Copy trap address to cards", copy_traps_to_cards},
};
constexpr Menu TRAP_MENU = {"Trap Setup", TRAP_ITEMS, show_traps, save_traps};

Community masked(const Community& community) {
  // Both strings have the same type, so the stars have room for any length the community can have
  // and the loop ends. The length stays visible, the characters do not.
  Community stars;
  while (stars.size() < community.size()) stars.Append('*');
  return stars;
}

void show_communities() {
  puts(RULE);
  printf(" Read-only community: %s\n", masked(read_community).c_str());
  printf("Read-write community: %s\n", masked(write_community).c_str());
  puts(RULE);
}

void set_community(Community& community, const char* prompt) {
  printf("%s", prompt);
  const Line line = menu_read_line(COMMUNITY_LENGTH, Echo::MASKED);
  // Without an answer the copy keeps the community it had.
  if (!line.answered()) return print_invalid();
  community.Assign(line.text.view());
}

constexpr MenuItem COMMUNITY_ITEMS[] = {
    {"Set read-only community",
     [] { set_community(read_community, "Enter the read-only community name > "); }},
    {"Set read-write community",
     [] { set_community(write_community, "Enter the read-write community name > "); }},
};
// Both communities are stored by one call, even if only one was edited. The other is written back
// as load_copies read it.
constexpr Menu COMMUNITY_MENU = {"Community Setup", COMMUNITY_ITEMS, show_communities, [] {
                                   return report_save(snmp_save_communities(read_community, write_community));
                                 }};

constexpr MenuItem ITEMS[] = {&TRAP_MENU, &COMMUNITY_MENU};

}  // namespace

constexpr Menu SNMP_MENU = {"SNMP Setup", ITEMS, load_copies};

}  // namespace zmx
