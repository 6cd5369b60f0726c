#include "net/tcp/syn_cookie.h"

#include <array>

#include "base/bytes.h"
#include "kernel/time_base.h"
#include "net/tcp/connection.h"
#include "net/tcp/output.h"
#include "net/tcp/sequence_key.h"

namespace zmx {
namespace {

// The low bits of a cookie choose one of these, the largest that the peer's offer allows. Without an offer
// a peer gets the default of 512, as it would with a record.
constexpr std::array<u16, 8> SEGMENT_SIZES = {32, 128, 256, 512, 536, 1220, 1440, 1460};
constexpr u16 SIZE_WITHOUT_OFFER = 512;
constexpr u32 SIZE_MASK = SEGMENT_SIZES.size() - 1;

// A cookie holds for the period it was made in and the next. A period of the key holds a whole number of
// them.
constexpr u64 US_PER_PERIOD = 64'000'000;
static_assert(TCP_KEY_PERIOD_US % US_PER_PERIOD == 0);

u32 period_now() { return static_cast<u32>(tb_now_us() / US_PER_PERIOD); }

// Seen from the listener, whose end is the one the SYN was sent to.
u32 cookie(const TcpHeader& segment, Sequence peer_iss, u32 period, u32 size_index) {
  std::array<u8, 9> made_of{};
  BigEndianWriter out(made_of);
  out.U32(peer_iss.value).U32(period).U8(static_cast<u8>(size_index));
  const Sha256::Digest digest =
      tcp_keyed_hash("syn cookie", segment.to, segment.from, period * US_PER_PERIOD).Add(made_of).Finish();
  return (load_be32(digest.data()) & ~SIZE_MASK) | size_index;
}

u32 size_index_for(std::optional<u16> offered) {
  const u16 size = offered.value_or(SIZE_WITHOUT_OFFER);
  u32 index = 0;
  while (index < SIZE_MASK && SEGMENT_SIZES[index + 1] <= size) ++index;
  return index;
}

}  // namespace

void tcp_answer_with_cookie(tcpcb& listener, const TcpHeader& syn, Packet m) {
  listener.cookie_period = period_now();
  const TcpHeader answer{
      .from = syn.to,
      .to = syn.from,
      .sequence = {cookie(syn, syn.sequence, period_now(), size_index_for(syn.max_segment))},
      .acknowledgement = syn.sequence + 1,
      .flags = FLAG_SYN | FLAG_ACK,
      .window = static_cast<u16>(sockbuf::SIZE - 1),  // An empty ring's room.
      .max_segment = tcp_path_mss(syn.from.address)};
  tcp_respond(answer, std::move(m));
}

std::optional<u16> tcp_check_cookie(const tcpcb& listener, const TcpHeader& ack) {
  const u32 now = period_now();
  if (!listener.cookie_period || now - *listener.cookie_period > 1) return std::nullopt;
  const u32 proved = ack.acknowledgement.value - 1;
  const u32 size_index = proved & SIZE_MASK;
  for (const u32 period : {now, now - 1})
    if (cookie(ack, ack.sequence - 1, period, size_index) == proved) return SEGMENT_SIZES[size_index];
  return std::nullopt;
}

}  // namespace zmx
