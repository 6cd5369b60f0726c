/*
 * Decodes the crosspoint packets heard on both links into routes. Each packet is kept with the
 * switching points that the references had counted at that moment, until a test takes it.
 */
#include "tests/support/crosspoint_tap.h"

#include "sim/frame/flink_bus.h"
#include "sim/frame/references.h"

namespace zmx::test {
namespace {

constexpr size_t OPCODE = 2;
constexpr sim::u8 SET_CROSSPOINTS = 0x13;
constexpr size_t FIRST_CROSSPOINT = 4;
constexpr size_t CROSSPOINT_SIZE = 3;

}  // namespace

CrosspointTap::CrosspointTap(sim::Frame& frame) : frame_(frame) {
  for (const unsigned link : {0, 1})
    frame_.flink(link).SetTap(std::bind_front(&CrosspointTap::Hear, this, link));
}

CrosspointTap::~CrosspointTap() {
  // The taps hold a pointer to this object, so they must go before it does.
  for (const unsigned link : {0, 1}) frame_.flink(link).SetTap({});
}

void CrosspointTap::Hear(unsigned link, sim::ByteView bytes) {
  if (bytes[OPCODE] != SET_CROSSPOINTS) return;
  const sim::References& references = frame_.references();
  Packet packet{link,
                {references.switching_points(0), references.switching_points(1)},
                {bytes.begin(), bytes.end()},
                {}};
  // The strict comparison keeps the last byte of the packet out of the routes.
  for (size_t at = FIRST_CROSSPOINT; at + CROSSPOINT_SIZE < bytes.size(); at += CROSSPOINT_SIZE) {
    // The first byte holds the high bits of both numbers: 12 05 07 gives destination 2 * 128 + 5 =
    // 261 and source 128 + 7 = 135, stored as 262 and 136.
    const int destination = (bytes[at] & 0x0F) << 7 | bytes[at + 1];
    const int source = (bytes[at] & 0x70) << 3 | bytes[at + 2];
    packet.routes.emplace_back(destination + 1, source + 1);
  }
  packets_.push_back(std::move(packet));
}

std::vector<CrosspointTap::Route> CrosspointTap::TakeRoutes() {
  std::vector<Route> routes;
  for (const Packet& packet : Take()) routes.insert(routes.end(), packet.routes.begin(), packet.routes.end());
  return routes;
}

}  // namespace zmx::test
