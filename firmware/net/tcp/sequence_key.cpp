#include "net/tcp/sequence_key.h"

#include "base/bytes.h"
#include "kernel/time_base.h"
#include "kernel/time_of_day.h"
#include "net/entropy.h"

namespace zmx {
namespace {

constexpr size_t ENDS_SIZE = 12;

struct Key {
  u64 period = 0;
  Sha256::Digest digest{};
};

bool keyed = false;
Key present;
Key before;  // A cookie made at the end of a period is answered in the next.

// The board has no source of randomness, so the first key is drawn from what a stranger cannot see to the
// tick: the time base when the first connection opens (ticks of a few tens of nanoseconds since reset, which
// hang on how long the start took and on when that connection came), with the time of day, so that two
// starts differ, and the times at which frames arrived until then. Each later key is drawn from the one
// before and from the times of the frames since.
void draw_key(u64 period) {
  timeval now;
  gettimeofday(&now);
  std::array<u8, 24> drawn{};
  BigEndianWriter out(drawn);
  out.U64(tb_now()).U64(net_entropy()).U32(now.tv_sec).U32(now.tv_usec);
  before = present;
  present = {period, Sha256().Add(bytes_of("tcp sequence key")).Add(present.digest).Add(drawn).Finish()};
  if (!keyed) before = present;
  keyed = true;
}

const Sha256::Digest& key_at(u64 time_us) {
  const u64 period = time_us / TCP_KEY_PERIOD_US;
  const u64 period_now = tb_now_us() / TCP_KEY_PERIOD_US;
  if (!keyed || present.period < period_now) draw_key(period_now);
  return period < present.period ? before.digest : present.digest;
}

}  // namespace

Sha256 tcp_keyed_hash(std::string_view use, const sockaddr& local, const sockaddr& foreign, u64 time_us) {
  std::array<u8, ENDS_SIZE> ends{};
  BigEndianWriter out(ends);
  out.U32(local.address);
  out.U16(local.port);
  out.U32(foreign.address);
  out.U16(foreign.port);
  Sha256 hash;
  hash.Add(key_at(time_us)).Add(bytes_of(use)).Add(ends);
  return hash;
}

}  // namespace zmx
