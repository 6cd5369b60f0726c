/*
 * Carries packets between controllers and cards in simulated time. Bytes from a controller are
 * gathered in request_ until a packet is whole, checked, shown to the tap and handed to the
 * listeners. A listener answers through Reply, which applies the forger or the faults and
 * schedules the bytes for all the transceivers.
 */
#include "sim/frame/flink_bus.h"

#include <numeric>

namespace sim {
namespace {

// Start byte, length, opcode, payload, checksum.
constexpr u8 START_BYTE = 0xFF;
constexpr size_t LENGTH = 1;
constexpr size_t OPCODE = 2;
constexpr size_t PAYLOAD = 3;
// The length byte counts the payload alone, so a packet is this much longer.
constexpr size_t OVERHEAD = 4;

constexpr size_t REPLY_ADDRESS = 1;  // In the payload, after the frame.

constexpr Time TURNAROUND = 100us;
constexpr Time LATENESS = 6ms;

// Modulo 128 the sum can never equal the start byte.
u8 checksum(ByteView bytes) { return static_cast<u8>(std::accumulate(bytes.begin(), bytes.end(), 0) % 128); }

}  // namespace

Bytes FLinkMessage::Encode() const {
  Bytes packet = {START_BYTE, static_cast<u8>(payload.size()), opcode};
  for (const u8 byte : payload) packet.push_back(byte);
  // Covers everything but the start byte: opcode 5 with payload 1, 2 gives FF 02 05 01 02 0A.
  packet.push_back(checksum(ByteView(packet).subspan(LENGTH)));
  return packet;
}

void FLinkBus::Attach(FLinkTransceiver& transceiver) {
  transceivers_.push_back(&transceiver);
  transceiver.PlugInto(this);
}

void FLinkBus::Carry(ByteView bytes) {
  for (const u8 byte : bytes) {
    // A start byte begins a new packet wherever it comes, and drops an unfinished one. Bytes
    // before the first start byte are ignored.
    if (byte == START_BYTE) {
      request_.clear();
    } else if (request_.empty()) {
      continue;
    }
    request_.push_back(byte);
    if (request_.size() > LENGTH && request_.size() == request_[LENGTH] + OVERHEAD) {
      Deliver();
      request_.clear();
    }
  }
}

void FLinkBus::Deliver() {
  if (checksum(ByteView(request_).subspan(LENGTH, request_.size() - 2)) != request_.back()) return;
  if (tap_) tap_(request_);
  // Comes after the tap, which therefore still sees requests on a cut bus.
  if (cut_) return;
  const FLinkMessage request{request_[OPCODE], {request_.begin() + PAYLOAD, request_.end() - 1}};
  for (Listener* listener : listeners_) listener->OnRequest(*this, request);
}

void FLinkBus::Reply(FLinkMessage reply) {
  // A forged reply bypasses all the faults.
  if (forger_) return SendToControllers(forger_(reply), TURNAROUND);
  if (Happens(faults_.lost)) return;
  // Done before shortening, while the address is sure to be there, and before Encode, so that the
  // checksum fits the changed payload.
  if (Happens(faults_.foreign)) reply.payload.at(REPLY_ADDRESS) ^= 1;
  if (Happens(faults_.shortened))
    reply.payload.resize(engine_.random().Below(static_cast<u32>(reply.payload.size())));
  Bytes packet = reply.Encode();
  if (Happens(faults_.bad_checksum)) packet.back() ^= 1;
  SendToControllers(std::move(packet), Happens(faults_.late) ? LATENESS : TURNAROUND);
}

void FLinkBus::SendToControllers(Bytes bytes, Time delay) {
  // Taken before the capture below moves the bytes away. The transceivers get the packet when its
  // last byte would have arrived.
  const Time on_the_wire = static_cast<int>(bytes.size()) * FLinkTransceiver::BYTE_TIME;
  engine_.After(delay + on_the_wire, [this, bytes = std::move(bytes)] {
    for (FLinkTransceiver* transceiver : transceivers_) transceiver->Receive(bytes);
  });
}

}  // namespace sim
