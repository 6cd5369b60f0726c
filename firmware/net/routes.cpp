/*
 * Keeps a fixed table of static routes and one default route, and picks the route for a
 * destination. `Init_routes` sets the default gateway and then passes each stored entry through
 * `Add`. Both kinds of route get their interface from the subnet that their gateway lies on, so
 * the interfaces must have their addresses first. A null `rt_ifp` marks a free slot or an unset
 * default route.
 */
#include "net/routes.h"

#include <algorithm>

#include "kernel/print.h"
#include "net/stack_lock.h"

namespace zmx {

Routemgr::Routemgr() {
  printf("Routemgr: constructor...");
  puts("done");
}

Routemgr& Routemgr::Instance() {
  static Routemgr manager;  // The first use is at start-up, in one thread.
  return manager;
}

const rtentry* Routemgr::Lookup(in_addr destination) const {
  if (destination == ADDRESS_ANY || is_multicast(destination)) return nullptr;
  const StackLock hold;
  // The lowest matching slot wins, so the order of the stored entries decides between overlapping
  // routes.
  for (const rtentry& route : routes_)
    if (route.rt_ifp != nullptr && same_network(destination, route.destination, route.netmask)) return &route;
  return default_route_.rt_ifp != nullptr ? &default_route_ : nullptr;
}

Routemgr::Result Routemgr::Set_default_gateway(in_addr gateway) {
  puts(" Routemgr: set default gateway ");
  if (gateway == ADDRESS_ANY) return Result::INVALID;
  ifnet* interface = Ifmgr::Instance().Ifnet_on_subnet(gateway);
  if (interface == nullptr) {
    puts("Routemgr: add gw, no matching interface");
    return Result::INVALID;
  }
  const StackLock hold;
  default_route_ = {.gateway = gateway, .rt_ifp = interface};
  printf(" route-add: set default gateway(%s), interface[%d]\n", dotted_quad(gateway).c_str(),
         static_cast<int>(interface->index));
  return Result::DONE;
}

Routemgr::Result Routemgr::Add(const nvcfg_route_t& route) {
  const StackLock hold;
  // A full table is reported before the route is checked, so even an invalid route then gives
  // TABLE_FULL.
  const auto slot = std::ranges::find(routes_, nullptr, &rtentry::rt_ifp);
  if (slot == routes_.end()) {
    puts("route add: route table full");
    return Result::TABLE_FULL;
  }
  const bool has_destination = route.destination != ADDRESS_ANY;
  // A netmask needs a destination, but both may be zero together.
  if (route.gateway == ADDRESS_ANY || (route.netmask != 0 && !has_destination)) return Result::INVALID;
  ifnet* interface = Ifmgr::Instance().Ifnet_on_subnet(route.gateway);
  if (interface == nullptr) {
    puts(" Route add: can not find matching interface");
    return Result::INVALID;
  }
  // A class C destination stored without a netmask gets one of 24 bits.
  const in_addr netmask =
      has_destination && route.netmask == 0 ? class_mask_of(route.destination) : route.netmask;
  *slot = {route.destination, netmask, route.gateway, interface};
  return Result::DONE;
}

void Routemgr::Init_routes(in_addr gateway) {
  if (gateway != ADDRESS_ANY) Set_default_gateway(gateway);
  Restore_from_nv();
}

// Adds to what the table already holds without clearing it, so a repeated call would take further
// slots for the same routes.
void Routemgr::Restore_from_nv() {
  puts(" Retrieving route table from NV memory...");
  for (int entry = 0; entry < MAX_ROUTE_NUMBER; ++entry) Restore(entry);
}

void Routemgr::Restore(int entry) {
  nvcfg_route_t route;
  const int length = recall_route_settings(&route, entry);
  if (length < 0) return;
  if (length != nvcfg_route_t::STORED_SIZE) {
    printf("Error: failed to restore route entry #%d(nv returns wrong length %d)\n", entry, length);
    return;
  }
  // An entry of zeros counts as unused and is passed over without a message.
  if ((route.destination | route.netmask | route.gateway) == 0) return;

  if (Add(route) == Result::DONE) {
    printf("Retrieved route(#%d): dst(%s),", entry, dotted_quad(route.destination).c_str());
  } else {
    printf("Error: can not add route entry #%d\n", entry);
    printf("   dst(%s),", dotted_quad(route.destination).c_str());
  }
  // Completes the line begun in either branch. The netmask is the stored one, so it shows as zero
  // even where `Add` used the class's.
  printf("mask(%s),", dotted_quad(route.netmask).c_str());
  printf("gw(%s)\n", dotted_quad(route.gateway).c_str());
}

}  // namespace zmx
