#include "router/flink/framer.h"

#include "router/flink/packet_fields.h"

namespace zmx {

FLinkPacket FLinkFramer::Feed(u8 byte) {
  ++counters_.characters_in;

  if (size_ == 0 || byte > flink::LOW_MASK) {
    if (size_ != 0) ++counters_.start_in_sequence;
    Reset();
    if (byte == FLINK_START_BYTE) {
      frame_[size_++] = byte;
    } else {
      ++counters_.invalid_start;
    }
    return {};
  }

  // The length has seven bits, so no packet can outgrow the buffer.
  frame_[size_++] = byte;
  if (size_ < frame_[flink::LENGTH_BYTE] + FLINK_OVERHEAD) return {};

  const FLinkPacket packet(frame_.data(), size_);
  Reset();
  if (FLinkChecksumOk(packet)) return packet;
  ++counters_.checksum_errors;
  return {};
}

}  // namespace zmx
