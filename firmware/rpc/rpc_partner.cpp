#include "rpc/rpc_partner.h"

#include "kernel/trace.h"
#include "net/netcfg.h"

namespace zmx {

void RpcPartner::Load() {
  address_ = netcfg_get_remote();
  own_address_ = netcfg_get_ip(RPC_PARTNER_INTERFACE);
}

bool RpcPartner::Sent(RpcPeer caller, u32 procedure) const {
  const bool on_its_network = caller.interface == RPC_PARTNER_INTERFACE;
  if (on_its_network && (address_ == 0 ? caller.address != own_address_ : caller.address == address_))
    return true;
  if (!on_its_network || caller.address != own_address_)
    trace_printf(TRACE_FC_REDUNDANCY, "RPC: call %u from %s:%u on network %d dropped\n", procedure,
                 dotted_quad(caller.address).c_str(), caller.port, caller.interface + 1);
  return false;
}

}  // namespace zmx
