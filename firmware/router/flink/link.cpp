/*
 * Sends requests on one of two F-Links and takes the next good packet that comes back as the
 * reply. The caller's thread holds the transaction lock while it drops any old reply, transmits
 * and waits on a semaphore; the receiving thread feeds bytes to the framer, stores a finished
 * packet and posts that semaphore. The one-packet buffer has a lock of its own, so reception goes
 * on while a transaction waits. The primary link must be set by flink_init before a link is
 * selected.
 */
#include "router/flink/link.h"

#include <algorithm>
#include <utility>

#include "board/address_map.h"
#include "board/card_state.h"
#include "board/panel/leds.h"
#include "kernel/mutex.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "router/take/control_hooks.h"

namespace zmx {
namespace {

constexpr u32 LINK_BLOCK_OFFSETS[MAX_FLINKS] = {0x800, 0x840};
constexpr Register<u32> TRANSMIT_DATA = fpga_word(0);
constexpr Register<u32> TRANSMITTER_BUSY = fpga_word(2);
constexpr Register<u32> RECEIVE_DATA = fpga_word(3);
constexpr Register<u32> RECEIVE_AVAILABLE = fpga_word(5);

constexpr u32 BUSY_POLL_US = 50;
constexpr u32 REPLY_LED_MS = 100;

// What the driver waits in place of the two usual requests.
constexpr u32 QUERY_WAIT_MS = 2;
constexpr u32 REGISTER_WAIT_MS = 3;

// For example, 5 becomes 2 and 10 becomes 3, while a listener's 100 stays 100. The match is on the
// exact value, so a caller cannot get a real wait of 5 or 10 ms.
constexpr u32 actual_timeout_ms(u32 requested_ms) {
  if (requested_ms == FLINK_QUERY_TIMEOUT_MS) return QUERY_WAIT_MS;
  return requested_ms == FLINK_REGISTER_TIMEOUT_MS ? REGISTER_WAIT_MS : requested_ms;
}

class Link {
 public:
  explicit Link(u32 index) : index_(index) {}

  // The old reply is dropped before the request goes out, so that it cannot be taken for the
  // answer. An empty request sends nothing, which turns the call into plain listening.
  bool Transact(FLinkPacket request, std::span<u8> reply, u32 timeout_ms, bool wait) {
    const MutexLock hold(transaction_mutex_);
    DiscardStaleReply();
    WaitUntilIdle();
    Transmit(request);
    if (!wait) return true;

    // The timeout starts once the request has left, so a long packet does not use up the card's
    // time to answer.
    WaitUntilIdle();
    return procure_within_ms(&reply_arrived_, actual_timeout_ms(timeout_ms)) && CollectReply(reply);
  }

  // Once what it is sending has gone out.
  void Finish() {
    const MutexLock hold(transaction_mutex_);
    WaitUntilIdle();
  }

  void Receive() {
    while (registers().Read(RECEIVE_AVAILABLE) != 0) {
      const FLinkPacket packet = framer_.Feed(static_cast<u8>(registers().Read(RECEIVE_DATA)));
      if (!packet.empty()) DeliverReply(packet);
    }
  }

  const FLinkFramer::Counters& counters() const { return framer_.counters(); }

 private:
  RegisterBlock registers() const { return fpga.At(LINK_BLOCK_OFFSETS[index_]); }

  void WaitUntilIdle() const {
    while (registers().Read(TRANSMITTER_BUSY) != 0) sleep_us(BUSY_POLL_US);
  }

  void Transmit(FLinkPacket request) const {
    if (request.empty()) return;
    dump_flink_sent(index_, request);
    const RegisterBlock block = registers();
    for (const u8 byte : request) block.Write(TRANSMIT_DATA, byte);
  }

  // The latest packet replaces one that nobody has collected.
  void DeliverReply(FLinkPacket packet) {
    const MutexLock hold(reply_mutex_);
    // A second packet before collection must not post again, or a later wait would end at once
    // with an empty buffer.
    if (reply_size_ == 0) sema_post(&reply_arrived_);
    std::ranges::copy(packet, reply_.begin());
    reply_size_ = packet.size();
  }

  void DiscardStaleReply() {
    const MutexLock hold(reply_mutex_);
    // This does not block: a filled buffer has a post that nobody has consumed, as the transaction
    // lock keeps out any caller that is between its wait and its collection.
    if (std::exchange(reply_size_, 0) != 0) procure(&reply_arrived_);
  }

  bool CollectReply(std::span<u8> buffer) {
    const MutexLock hold(reply_mutex_);
    // The buffer is emptied even if the packet proves too big for the caller, which keeps it in
    // step with the semaphore.
    const FLinkPacket packet(reply_.data(), std::exchange(reply_size_, 0));
    dump_flink_received(index_, packet);
    // An exact fit is refused too: a buffer of 256 bytes takes a packet of at most 255.
    if (packet.size() >= buffer.size()) return false;
    std::ranges::copy(packet, buffer.begin());
    led_flash(LED_FLINK_REPLY, REPLY_LED_MS);
    return true;
  }

  const u32 index_;
  FLinkFramer framer_;
  kthread_mutex transaction_mutex_;

  kthread_mutex reply_mutex_;
  semaphore reply_arrived_;  // Posted once each time that the buffer stops being empty.
  std::array<u8, FLINK_MAX_PACKET> reply_{};
  size_t reply_size_ = 0;
};

Link links[MAX_FLINKS] = {Link(0), Link(1)};
u32 primary_link = 0;
u32 active_link = 0;
u16 activity = 0;

}  // namespace

void flink_init() { primary_link = fc_is_top_card() ? 0 : 1; }

bool flink_transact(FLinkPacket request, std::span<u8> reply, u32 timeout_ms, bool wait) {
  return links[active_link].Transact(request, reply, timeout_ms, wait);
}

void flink_select_link(bool primary) {
  // The exclusive-or picks the other link: 1 when the primary is 0, and 0 when it is 1.
  const u32 link = primary ? primary_link : primary_link ^ 1;
  if (link == active_link) return;
  if (primary) flink_clear_activity();
  // The cards switch each crosspoint at the count that they heard last, so nothing may overtake on the new
  // link what is still on its way on the old one.
  links[active_link].Finish();
  active_link = link;
}

u32 flink_count_activity() {
  // Were it to wrap, a healthy link would seem idle for two passes. Its users also look at its lowest bit.
  activity = activity == UINT16_MAX ? UINT16_MAX - 1 : activity + 1;
  return activity;
}

// The first count after a clear does not make the link active; the second does.
bool flink_is_active() { return activity > 1; }
void flink_clear_activity() { activity = 0; }

void receiveAndFrameFLnk(u32 fLnk) {
  ZMX_ASSERT(fLnk < MAX_FLINKS);
  links[fLnk].Receive();
}

const FLinkFramer::Counters& flink_counters(u32 fLnk) {
  ZMX_ASSERT(fLnk < MAX_FLINKS);
  return links[fLnk].counters();
}

void flink_print_stats() {
  puts("F-Link Stats");
  puts(" id   in chars   cmds out  too lng malfrmd discrds no outQ  mbufs  stxseq invstx csmerr");
  for (int link = 0; link < static_cast<int>(MAX_FLINKS); ++link) {
    const FLinkFramer::Counters& n = links[link].counters();
    printf("%2d  0x%08x 0x%08x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x 0x%05x\n", link + 1,
           n.characters_in, n.commands_out, n.too_long, n.malformed, n.discards, n.no_output_queue,
           n.no_buffers, n.start_in_sequence, n.invalid_start, n.checksum_errors);
  }
}

}  // namespace zmx
