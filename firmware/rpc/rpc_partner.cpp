#include "rpc/rpc_partner.h"

#include "kernel/trace.h"
#include "net/netcfg.h"

namespace zmx {
void RpcPartner::Load() {
  address_ = netcfg_get_remote();
  own_address_ = netcfg_get_ip(RPC_PARTNER_INTERFACE);
}

bool RpcPartner::Sent(RpcPeer caller, u32 procedure) {
  const bool on_its_network = caller.interface == RPC_PARTNER_INTERFACE;
  if (on_its_network && (address_ == 0 ? caller.address != own_address_ : caller.address == address_))
    return true;
  if (!on_its_network || caller.address != own_address_) TraceDropped(caller, procedure);
  return false;
}

void RpcPartner::TraceDropped(RpcPeer caller, u32 procedure) {
  const std::optional<u32> untraced = trace_limit_.Take(TRACE_FC_REDUNDANCY);
  if (!untraced) return;
  const AddressText from = dotted_quad(caller.address);
  const int network = caller.interface;
  if (*untraced == 0) {
    trace_printf(TRACE_FC_REDUNDANCY, "RPC: call %u from %s:%u on network %d (%s) dropped\n", procedure,
                 from.c_str(), caller.port, network + 1, netcfg_network_name(network));
  } else {
    trace_printf(TRACE_FC_REDUNDANCY,
                 "RPC: call %u from %s:%u on network %d (%s) dropped, and %u more since the last line\n",
                 procedure, from.c_str(), caller.port, network + 1, netcfg_network_name(network), *untraced);
  }
}

}  // namespace zmx
