/*
 * Sends one SNTP request over a temporary UDP endpoint and waits for an answer from the same
 * server. `sntp_get_time` gives each waiting datagram to `take_reply`, which leaves the decoding
 * to `sntp_parse_reply`; an unusable one only continues the wait. One deadline, started before the
 * bind, covers the whole exchange.
 */
#include "net/sntp.h"

#include "base/bytes.h"
#include "kernel/timeout.h"
#include "net/udp.h"

namespace zmx {
namespace {

constexpr size_t MESSAGE_SIZE = 48;
constexpr size_t TRANSMIT_TIME_OFFSET = 40;
// Version 3 in bits 3 to 5 and client mode 3 in the low three: 3 x 8 + 3 = 0x1B.
constexpr u8 VERSION_3_CLIENT = 0x1B;
constexpr u32 SECONDS_FROM_1900_TO_1970 = 2'208'988'800;
constexpr u64 US_PER_S = 1'000'000;
constexpr u64 PATIENCE_MS = 1000;

using Message = std::array<u8, MESSAGE_SIZE>;

Message make_request() {
  timeval now;
  gettimeofday(&now);
  Message request{VERSION_3_CLIENT};
  BigEndianWriter(std::span(request).subspan(TRANSMIT_TIME_OFFSET))
      .U32(now.tv_sec + SECONDS_FROM_1900_TO_1970)
      .U32(static_cast<u32>((u64{now.tv_usec} << 32) / US_PER_S));
  return request;
}

std::optional<timeval> take_reply(udp_endpoint& endpoint, const sockaddr& server) {
  Message reply{};
  sockaddr from;
  const int length = udp_recvfrom_nowait(&endpoint, reply, &from);
  if (from != server) return std::nullopt;
  return sntp_parse_reply(std::span(reply).first(static_cast<size_t>(length)));
}

}  // namespace

std::optional<timeval> sntp_parse_reply(std::span<const u8> reply) {
  BigEndianReader in(reply);
  in.Skip(TRANSMIT_TIME_OFFSET);
  const u32 seconds = in.U32();
  const u32 fraction = in.U32();
  // `Ok` fails for a reply of under 48 bytes.
  if (!in.Ok() || (seconds == 0 && fraction == 0)) return std::nullopt;
  // The unsigned subtraction wraps, so times stay right when the 1900 count restarts from zero in
  // 2036.
  return timeval{seconds - SECONDS_FROM_1900_TO_1970, static_cast<u32>(fraction * US_PER_S >> 32)};
}

int sntp_get_time(timeval* now, const sockaddr& server) {
  udp_endpoint endpoint;
  udp_socket(&endpoint);
  const ScopeGuard close([&] { udp_close(&endpoint); });
  Deadline deadline(PATIENCE_MS);
  if (udp_bind(&endpoint, {}) < 0 || udp_sendto(&endpoint, make_request(), server) < 0) return -1;

  // The deadline comes first, so that a stream of other datagrams cannot keep us here.
  while (procure_one({deadline.event(), udp_event(&endpoint)}) != 0) {
    if (const std::optional<timeval> time = take_reply(endpoint, server)) {
      *now = *time;
      return 0;
    }
  }
  return -1;
}

}  // namespace zmx
