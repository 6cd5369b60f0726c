// Static routes, for destinations on none of our subnets. They are read from the settings store at start-up;
// only the default route changes later. The calls take the stack lock themselves.
#pragma once

#include <array>

#include "net/interfaces.h"
#include "net/nvcfg_net.h"

namespace zmx {

struct rtentry {
  in_addr destination = ADDRESS_ANY;
  in_addr netmask = 0;
  in_addr gateway = ADDRESS_ANY;
  ifnet* rt_ifp = nullptr;  // Null while the slot is free.
};

class Routemgr {
 public:
  enum class Result { DONE, INVALID, TABLE_FULL };

  static Routemgr& Instance();

  // The first route that matches, not the one with the longest prefix; then the default route; then null.
  const rtentry* Lookup(in_addr destination) const;

  // The gateway of either must be on one of our subnets.
  Result Set_default_gateway(in_addr gateway);
  Result Add(const nvcfg_route_t& route);  // Without a netmask it takes that of the destination's class.

  void Init_routes(in_addr gateway);
  void Restore_from_nv();

 private:
  Routemgr();
  void Restore(int entry);

  std::array<rtentry, MAX_ROUTE_NUMBER> routes_{};
  rtentry default_route_;
};

}  // namespace zmx
