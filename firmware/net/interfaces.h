// The registry of network interfaces. They are attached at start-up, under the stack lock, and never change
// afterwards, so any thread may look them up.
#pragma once

#include <array>

#include "net/ethernet.h"

namespace zmx {

struct ifnet {
  ether_softc* if_softc = nullptr;  // Null for a slot whose unit did not start.
  u32 index = 0;
};

// The unit that a packet arrived on or leaves by. It must have one.
ether_softc& unit_of(const mbuf& m);

class Ifmgr {
 public:
  static constexpr u32 S_MAX_IF = 4;

  static Ifmgr& Instance();

  void Init(u32 max_interfaces);
  void Init_add_if(u32 if_number, ether_softc& unit);
  void Init_add_default_if(u32 if_number, ether_softc& unit);
  void In_init() const;  // Reports the slots that stayed empty.

  // These and all the searches give null when there is none.
  ifnet* Get_if(u32 index);
  ether_softc* Get_if_softc(u32 index) const;
  ether_softc* Default_if_softc() const { return Get_if_softc(default_index_); }

  // The first interface that has the address. Address 0 finds a unit whose network is disabled.
  ifnet* Find_by_address(in_addr address);
  ether_softc* Softc_by_address(in_addr address);

  // Both give an interface whose subnet holds the address. The first prefers the default interface, and gives
  // that for 255.255.255.255; the second, which places routes, goes by index.
  ifnet* Find_on_subnet(in_addr address);
  ifnet* Ifnet_on_subnet(in_addr address);

  ifnet* Find_by_group(in_addr group);

  // These two also count the network's lowest address.
  bool Is_class_broadcast(in_addr address);
  bool Is_subnet_broadcast(in_addr address);

  // 255.255.255.255, or the highest address of a subnet.
  bool Is_broadcast(in_addr address);

  // A broadcast address in any form, on any unit's networks, or a group: never that of one host. A unit's
  // own address and 0 are not.
  bool Is_broadcast_or_group(in_addr address);

  // Whether more hosts than this one may have received what was sent there.
  bool Is_shared_address(in_addr address) { return address == ADDRESS_ANY || Is_broadcast_or_group(address); }

  // For the network thread.
  void Rx_poll();
  void Slowtimo();

  void Set_gateway(in_addr gateway);

  template <typename Visit>
  void ForEachUnit(Visit visit) {
    for (ifnet& slot : slots_)
      if (slot.if_softc != nullptr) visit(*slot.if_softc);
  }

 private:
  template <typename Test>
  ifnet* FindFirst(Test test);

  std::array<ifnet, S_MAX_IF> slots_{};
  u32 default_index_ = 0;
  u32 count_ = 1;  // One more than the highest attached index.
  u32 s_total = 0;
};

}  // namespace zmx
