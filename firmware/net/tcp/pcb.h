// Protocol control blocks: the two addresses of each TCP socket, and the choice of local ports. Under the
// stack lock.
#pragma once

#include "base/intrusive_list.h"
#include "net/address.h"
#include "net/errors.h"

namespace zmx {

struct ifnet;
struct Socket;
struct tcpcb;

inline constexpr size_t MAX_PCBS = 64;

// An address or port of 0 is not chosen yet, or stands for any.
struct inpcb : TIntrusiveNode<> {
  sockaddr local;
  sockaddr foreign;
  Socket* so = nullptr;
  tcpcb* tp = nullptr;
  ifnet* heard_on = nullptr;  // Where its last segment arrived.
};

// The seed picks the first ephemeral port, so that a restart does not reuse the ports of the last run.
void in_pcbinit(u32 seed);

// The newest first.
const TIntrusiveList<inpcb>& in_pcbs();

NetError in_pcballoc(Socket& so);
void in_pcbdetach(inpcb& pcb);  // This may free its socket too.

// Port 0 takes the next free one of 1024-5000.
NetError in_pcbbind(inpcb& pcb, const sockaddr& local);

// Also chooses what the local end still lacks.
NetError in_pcbconnect(inpcb& pcb, const sockaddr& foreign);

// The block that matches with the fewest wildcards, or null.
enum class Wildcards { REFUSED, ALLOWED };
inpcb* in_pcblookup(const sockaddr& foreign, const sockaddr& local, Wildcards wildcards);

// The same for an arriving segment, which most often belongs where the last one did.
inpcb* in_pcbfind(const sockaddr& foreign, const sockaddr& local);

}  // namespace zmx
