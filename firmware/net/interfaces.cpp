/*
 * Keeps a fixed table that ties interface numbers to Ethernet units and finds the interface that
 * matches an address. Init empties the table, so it must run before the units are attached.
 * Attaching makes slot and unit point at each other. The address searches pass a test to
 * FindFirst, which skips empty slots and returns the lowest matching index. The network thread
 * polls and ticks the same units.
 */
#include "net/interfaces.h"

#include "kernel/print.h"
#include "kernel/time_base.h"
#include "net/entropy.h"
#include "net/routes.h"

namespace zmx {
namespace {

Ifmgr the_manager;

}  // namespace

ether_softc& unit_of(const mbuf& m) {
  ZMX_ASSERT(m.mh_if != nullptr && m.mh_if->if_softc != nullptr);
  return *m.mh_if->if_softc;
}

Ifmgr& Ifmgr::Instance() { return the_manager; }

void Ifmgr::Init(u32 max_interfaces) {
  ZMX_ASSERT(max_interfaces <= S_MAX_IF);
  s_total = max_interfaces;
  slots_ = {};
}

void Ifmgr::Init_add_if(u32 if_number, ether_softc& unit) {
  ZMX_ASSERT(if_number < s_total);
  slots_[if_number] = {.if_softc = &unit, .index = if_number};
  // The unit keeps a pointer into slots_, so the slots must stay at fixed addresses while units
  // are attached.
  unit.interface = &slots_[if_number];
  // Attaching only unit 2 gives a count of 3, so In_init reports slots 0 and 1.
  count_ = std::max(count_, if_number + 1);
}

void Ifmgr::Init_add_default_if(u32 if_number, ether_softc& unit) {
  Init_add_if(if_number, unit);
  default_index_ = if_number;
}

void Ifmgr::In_init() const {
  for (u32 index = 0; index < count_; ++index)
    if (slots_[index].if_softc == nullptr)
      printf("Ifmgr::In_init no hardware for if %d\n", static_cast<int>(index));
}

ifnet* Ifmgr::Get_if(u32 index) { return index < S_MAX_IF ? &slots_[index] : nullptr; }

ether_softc* Ifmgr::Get_if_softc(u32 index) const {
  return index < S_MAX_IF ? slots_[index].if_softc : nullptr;
}

// The definition can stay here because the function is private and its callers are all below.
template <typename Test>
ifnet* Ifmgr::FindFirst(Test test) {
  for (ifnet& slot : slots_)
    if (slot.if_softc != nullptr && test(*slot.if_softc)) return &slot;
  return nullptr;
}

ifnet* Ifmgr::Find_by_address(in_addr address) {
  return FindFirst([=](const ether_softc& unit) { return unit.address == address; });
}

ether_softc* Ifmgr::Softc_by_address(in_addr address) {
  const ifnet* interface = Find_by_address(address);
  return interface != nullptr ? interface->if_softc : nullptr;
}

ifnet* Ifmgr::Find_on_subnet(in_addr address) {
  const auto reaches = [=](const ether_softc& unit) {
    return address == ADDRESS_BROADCAST || ether_subnet_holds(unit, address);
  };
  const ether_softc* preferred = Default_if_softc();
  return preferred != nullptr && reaches(*preferred) ? preferred->interface : FindFirst(reaches);
}

ifnet* Ifmgr::Ifnet_on_subnet(in_addr address) {
  return FindFirst([=](const ether_softc& unit) { return ether_subnet_holds(unit, address); });
}

ifnet* Ifmgr::Find_by_group(in_addr group) {
  return FindFirst([=](const ether_softc& unit) { return ether_is_member(unit, group); });
}

bool Ifmgr::Is_class_broadcast(in_addr address) {
  return nullptr != FindFirst([=](const ether_softc& unit) {
           return address == (unit.address | ~unit.class_mask) || address == (unit.address & unit.class_mask);
         });
}

bool Ifmgr::Is_subnet_broadcast(in_addr address) {
  return nullptr !=
         FindFirst([=](const ether_softc& unit) { return ether_is_subnet_broadcast(unit, address); });
}

bool Ifmgr::Is_broadcast(in_addr address) {
  const auto is_highest = [=](const ether_softc& unit) { return address == (unit.address | ~unit.netmask); };
  return address == ADDRESS_BROADCAST || FindFirst(is_highest) != nullptr;
}

bool Ifmgr::Is_broadcast_or_group(in_addr address) {
  if (address == ADDRESS_BROADCAST || is_multicast(address)) return true;
  // A unit's own address could also be the lowest or highest of another unit's network, so it is
  // ruled out before those tests.
  return address != ADDRESS_ANY && Find_by_address(address) == nullptr &&
         (Is_subnet_broadcast(address) || Is_class_broadcast(address));
}

void Ifmgr::Rx_poll() {
  ForEachUnit([](ether_softc& unit) {
    // Empties one unit's queue before turning to the next. Each frame's time of removal is stirred
    // in before the frame is given away.
    while (Packet frame = ether_rx_dequeue(unit)) {
      net_stir_entropy(tb_now());
      ether_input(std::move(frame));
    }
  });
}

void Ifmgr::Slowtimo() { ForEachUnit(ether_driver_slowtimo); }

void Ifmgr::Set_gateway(in_addr gateway) { Routemgr::Instance().Set_default_gateway(gateway); }

}  // namespace zmx
