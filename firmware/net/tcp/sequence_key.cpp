#include "net/tcp/sequence_key.h"

#include "base/bytes.h"
#include "kernel/time_base.h"
#include "kernel/time_of_day.h"

namespace zmx {
namespace {

constexpr size_t ENDS_SIZE = 12;

bool keyed = false;
Sha256::Digest key{};

// The board has no source of randomness, so the key is drawn from what a stranger cannot see to the tick:
// the time base when the first connection opens (ticks of a few tens of nanoseconds since reset, which hang
// on how long the start took and on when that connection came), with the time of day, so that two starts
// differ. That is weaker than a true random key, and the best this board has.
void draw_key() {
  timeval now;
  gettimeofday(&now);
  std::array<u8, 16> drawn{};
  BigEndianWriter out(drawn);
  out.U64(tb_now());
  out.U32(now.tv_sec);
  out.U32(now.tv_usec);
  key = Sha256().Add(bytes_of("tcp initial sequence")).Add(drawn).Finish();
  keyed = true;
}

}  // namespace

const Sha256::Digest& tcp_sequence_key() {
  if (!keyed) draw_key();
  return key;
}

Sha256 tcp_keyed_hash(std::string_view use, const sockaddr& local, const sockaddr& foreign) {
  std::array<u8, ENDS_SIZE> ends{};
  BigEndianWriter out(ends);
  out.U32(local.address);
  out.U16(local.port);
  out.U32(foreign.address);
  out.U16(foreign.port);
  Sha256 hash;
  hash.Add(tcp_sequence_key()).Add(bytes_of(use)).Add(ends);
  return hash;
}

}  // namespace zmx
