// The driver of the two F-Links. Both reach every card: a controller talks on its primary link while it is
// in control, and otherwise listens on the secondary one, which is its partner's primary.
#pragma once

#include "router/flink/framer.h"

namespace zmx {

inline constexpr u32 MAX_FLINKS = 2;
inline constexpr size_t FLINK_REPLY_BUFFER_SIZE = 256;

// What callers ask for. A card answers much sooner, so the driver waits only 2 and 3 ms.
inline constexpr u32 FLINK_QUERY_TIMEOUT_MS = 5;
inline constexpr u32 FLINK_REGISTER_TIMEOUT_MS = 10;

// Sets the links' roles and starts the thread "FLNK", which starts the router.
void flink_start();

// The first half of `flink_start`.
void flink_init();

// One transaction on the active link, from any thread. True when the request was sent without waiting, or
// when a reply came that is shorter than its buffer. Any good packet counts as the reply: check whose it is.
bool flink_transact(FLinkPacket request, std::span<u8> reply, u32 timeout_ms, bool wait);
inline void flink_send(FLinkPacket request) { flink_transact(request, {}, 0, false); }

// For the thread "FLNK". Changing to the primary link clears the activity count.
void flink_select_link(bool primary);
u32 flink_count_activity();  // Returns the new count.

// The count is of passes over the cards, or of periods of listening.
bool flink_is_active();
void flink_clear_activity();

// For the FPGA's interrupt thread.
void receiveAndFrameFLnk(u32 fLnk);

const FLinkFramer::Counters& flink_counters(u32 fLnk);
void flink_print_stats();

}  // namespace zmx
