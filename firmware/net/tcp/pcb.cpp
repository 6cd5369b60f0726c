/*
 * Keeps the blocks in a fixed pool and one list, and chooses among them by counting wildcards.
 * Binds, connects and arriving segments share one lookup, and differ in whether an open address
 * may count as a match. A block is allocated for its socket, then bound, then connected;
 * connecting binds it first if it has no port. The block last found for a segment is remembered
 * between calls.
 */
#include "net/tcp/pcb.h"

#include "base/fixed_pool.h"
#include "net/ip.h"
#include "net/socket.h"
#include "net/tcp/socket_record.h"

namespace zmx {
namespace {

constexpr u16 FIRST_EPHEMERAL_PORT = 1024;
constexpr u16 LAST_EPHEMERAL_PORT = 5000;

FixedPool<inpcb, MAX_PCBS> pool;
TIntrusiveList<inpcb> pcbs;
inpcb* last_found = nullptr;
u16 last_ephemeral_port = 0;

// How many of the two addresses match only because one side leaves them open. Nothing for a mismatch.
std::optional<int> wildcards_needed(const inpcb& pcb, const sockaddr& foreign, const sockaddr& local) {
  const bool has_local = pcb.local.address != ADDRESS_ANY;
  const bool has_foreign = pcb.foreign.address != ADDRESS_ANY;
  const bool asks_local = local.address != ADDRESS_ANY;
  const bool asks_foreign = foreign.address != ADDRESS_ANY;
  if (pcb.local.port != local.port) return std::nullopt;
  if (has_local && asks_local && pcb.local.address != local.address) return std::nullopt;
  if (has_foreign && asks_foreign &&
      (pcb.foreign.address != foreign.address || pcb.foreign.port != foreign.port))
    return std::nullopt;
  // For a segment to port 80, a connection with both ends set needs 0, a listener bound to that
  // one address 1, and a listener bound to no address 2.
  return (has_local != asks_local) + (has_foreign != asks_foreign);
}

// A socket that shares ports minds only those bound to exactly the same address.
const inpcb* holder_of(const sockaddr& local, const Socket& asking) {
  // With either option, a listener on port 80 of every address does not stop a bind to port 80 of
  // one address: that match needs a wildcard.
  const bool shares = asking.Has(NET_SO_REUSEADDR) || asking.Has(NET_SO_REUSEPORT);
  return in_pcblookup({}, local, shares ? Wildcards::REFUSED : Wildcards::ALLOWED);
}

bool may_share(const Socket& asking, const Socket& holder, in_addr address) {
  return asking.Has(NET_SO_REUSEADDR) &&
         (holder.Has(NET_SO_REUSEADDR) || (is_multicast(address) && holder.Has(NET_SO_REUSEPORT)));
}

// There are far more ports than blocks, so it ends.
u16 take_ephemeral_port(in_addr address, const Socket& asking) {
  // It steps before it tests, so the port last handed out is tried again only after all the
  // others. 5000 is followed by 1024.
  do {
    last_ephemeral_port = last_ephemeral_port < LAST_EPHEMERAL_PORT
                              ? static_cast<u16>(last_ephemeral_port + 1)
                              : FIRST_EPHEMERAL_PORT;
  } while (holder_of({address, last_ephemeral_port}, asking) != nullptr);
  return last_ephemeral_port;
}

}  // namespace

void in_pcbinit(u32 seed) {
  // A seed of 4000 leaves 4000 % 3976 = 24 and stores 1048, so the first port tried is 1049.
  last_ephemeral_port =
      static_cast<u16>(FIRST_EPHEMERAL_PORT + seed % (LAST_EPHEMERAL_PORT - FIRST_EPHEMERAL_PORT));
}

const TIntrusiveList<inpcb>& in_pcbs() { return pcbs; }

NetError in_pcballoc(Socket& so) {
  inpcb* pcb = pool.Allocate();
  if (pcb == nullptr) return NET_ENOBUFS;
  *pcb = {};
  pcb->so = &so;
  pcbs.AddHead(pcb);
  so.so_pcb = pcb;
  return NET_OK;
}

void in_pcbdetach(inpcb& pcb) {
  // Otherwise `in_pcbfind` would compare against a freed block. The socket's pointer must go
  // before `sofree`, which does not release a record that still has a block.
  if (last_found == &pcb) last_found = nullptr;
  pcb.so->so_pcb = nullptr;
  sofree(*pcb.so);
  pcbs.Remove(&pcb);
  pool.Free(&pcb);
}

NetError in_pcbbind(inpcb& pcb, const sockaddr& local) {
  if (pcb.local.port != 0 || pcb.local.address != ADDRESS_ANY) return NET_EINVAL;
  if (local.port != 0) {
    const inpcb* holder = holder_of(local, *pcb.so);
    if (holder != nullptr && !may_share(*pcb.so, *holder->so, local.address)) return NET_EADDRINUSE;
  }
  pcb.local = {local.address, local.port != 0 ? local.port : take_ephemeral_port(local.address, *pcb.so)};
  return NET_OK;
}

NetError in_pcbconnect(inpcb& pcb, const sockaddr& foreign) {
  if (foreign.port == 0) return NET_EADDRNOTAVAIL;
  // The checksum covers the source address, so it must be the one that IP will send with.
  const std::optional<in_addr> source =
      pcb.local.address != ADDRESS_ANY ? pcb.local.address : ip_source_for(foreign.address);
  if (!source) return NET_ENETUNREACH;
  if (pcb.local.port == 0) in_pcbbind(pcb, {});

  const sockaddr local{*source, pcb.local.port};
  if (in_pcblookup(foreign, local, Wildcards::REFUSED) != nullptr) return NET_EADDRINUSE;
  pcb.local = local;
  pcb.foreign = {foreign.address, foreign.port};
  return NET_OK;
}

inpcb* in_pcblookup(const sockaddr& foreign, const sockaddr& local, Wildcards wildcards) {
  inpcb* best = nullptr;
  int fewest = wildcards == Wildcards::ALLOWED ? 3 : 1;  // One more than is acceptable.
  for (inpcb& pcb : pcbs) {
    const std::optional<int> needed = wildcards_needed(pcb, foreign, local);
    // A tie keeps the block found first, which is the newest.
    if (!needed || *needed >= fewest) continue;
    best = &pcb;
    fewest = *needed;
    if (fewest == 0) break;
  }
  return best;
}

inpcb* in_pcbfind(const sockaddr& foreign, const sockaddr& local) {
  // Only a block with exactly these two ends is reused, so a remembered listener, whose foreign
  // end is open, does not hide a connection made since.
  if (last_found == nullptr || last_found->foreign != foreign || last_found->local != local)
    last_found = in_pcblookup(foreign, local, Wildcards::ALLOWED);
  return last_found;
}

}  // namespace zmx
