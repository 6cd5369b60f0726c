#include "router/take/xpt_transport.h"

#include <utility>

#include "kernel/profile.h"
#include "router/cards/flink_router.h"
#include "router/flink/packet.h"
#include "router/take/references.h"
#include "router/take/xpt_batch.h"
#include "rpc/card_rpc.h"

namespace zmx {
namespace {

constexpr u32 SPACE_SWITCH_COUNTS = 126;  // A register for each reference.
constexpr u32 FIRST_REDUNDANCY_SPACE = 64;
constexpr u32 OUTPUTS_PER_REDUNDANCY_SPACE = 144;

using PacketBuffer = std::array<u8, FLINK_MAX_PACKET>;

u32 next_frame_count(TSwitchReference reference) {
  return (get_ref_frame(reference) + 1u) % frames_per_second(reference);
}

}  // namespace

bool FLinkXptTransport::BroadcastSwitchPoint(TSwitchReference announcing) {
  bool announced = false;
  for (const TSwitchReference reference : {REFERENCE_50HZ, REFERENCE_60HZ}) {
    const u32 count = next_frame_count(reference);
    if (std::exchange(counts_sent_[reference], count) == count) continue;
    Broadcast(router_.GetFrameNumber(), SPACE_SWITCH_COUNTS, reference, count);
    announced = announced || reference == announcing;
  }
  return announced;
}

void FLinkXptTransport::SendCrosspoints(std::span<const TSrcDest> destinations,
                                        std::span<const TSrcDest> sources) {
  // One unrouted output would make the builder refuse the whole packet.
  XptBatch<FLINK_MAX_XPTS> routed;
  for (size_t i = 0; i < destinations.size(); ++i) {
    if (sources[i] <= FLINK_MAX_SOURCE) routed.Add({destinations[i], sources[i]});
  }
  if (routed.empty()) return;

  PacketBuffer packet;
  const size_t length = [&] {
    ZMX_PROFILE(CreateSetMultipleLXptPacket);
    return CreateSetMultipleLXptPacket(packet, 0, routed.destinations(), routed.sources());
  }();
  if (length != 0) router_.Send({packet.data(), length});
}

void FLinkXptTransport::SendRedundancyWord(TSrcDest output, u16 word) {
  Broadcast(0, FIRST_REDUNDANCY_SPACE + output / OUTPUTS_PER_REDUNDANCY_SPACE,
            output % OUTPUTS_PER_REDUNDANCY_SPACE, word);
}

void FLinkXptTransport::Broadcast(u32 frame, u32 space, u32 reg, u32 value) const {
  PacketBuffer packet;
  const size_t length = CreateWriteRegPacket(packet, frame, FLINK_ALL_CARDS, space, reg, value);
  if (length != 0) router_.Send({packet.data(), length});
}

void RpcXptTransport::SendCrosspoints(std::span<const TSrcDest> destinations,
                                      std::span<const TSrcDest> sources) {
  for (u32 frame = 0; frame < frame_count_; ++frame) {
    client_.SetMultipleLXpt(frame, next_frame_count(REFERENCE_50HZ), next_frame_count(REFERENCE_60HZ),
                            destinations, sources);
  }
}

void RpcXptTransport::SendRedundancyWord(TSrcDest output, u16 word) {
  for (u32 frame = 0; frame < frame_count_; ++frame) client_.SetOutputRedundancy(frame, output, word);
}

void RpcXptTransport::SendCardWrites() {
  if (writes_.Position() != 0) client_.SendCardRecords(writes_.Written());
  writes_ = CardWriteBatch(records_);
}

}  // namespace zmx
