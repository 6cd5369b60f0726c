/*
 * Carries bytes between one link's registers and its line. Written bytes gather in a buffer while
 * one timer is kept at the moment the last of them leaves, and then go out in a single call. The
 * transmit level is worked out from that moment rather than from the buffer. Received bytes queue
 * until read, and hold an interrupt level up while any are left.
 */
#include "sim/board/flink_transceiver.h"

#include <algorithm>

namespace sim {
namespace {

constexpr u32 FIRST_BLOCK = 0x800;
constexpr u32 BLOCK_SIZE = 0x40;

enum Word : u32 {
  TRANSMIT_DATA = 0,
  CONTROL = 1,  // Its bits hold nothing back.
  TRANSMIT_LEVEL = 2,
  RECEIVE_DATA = 3,
  RESET = 4,
  RECEIVE_COUNT = 5,
  FIFO_SIZE = 7,
};

constexpr u32 TRANSMIT_FIFO_BYTES = 131;
constexpr size_t RECEIVE_FIFO_BYTES = 512;

}  // namespace

FLinkTransceiver::FLinkTransceiver(Engine& engine, Fpga& fpga, unsigned link)
    : engine_(engine),
      fpga_(fpga),
      interrupt_bit_(1u << 2 * link),
      transmitter_(engine, [this] { FinishTransmit(); }) {
  // Link 0 has its block at 0x800 and interrupt bit 0x1, link 1 at 0x840 and bit 0x4.
  fpga.registers().Map(FIRST_BLOCK + link * BLOCK_SIZE, BLOCK_SIZE, *this);
}

u32 FLinkTransceiver::Read(u32 offset, unsigned /*bytes*/) {
  switch (offset / 4) {
    case CONTROL:
      return control_;
    case TRANSMIT_LEVEL:
      return TransmitLevel();
    case RECEIVE_DATA:
      return TakeReceived();
    case RECEIVE_COUNT:
      return static_cast<u32>(received_.size());
    case FIFO_SIZE:
      return TRANSMIT_FIFO_BYTES;
    default:
      return 0;
  }
}

void FLinkTransceiver::Write(u32 offset, unsigned /*bytes*/, u32 value) {
  if (offset / 4 == TRANSMIT_DATA) Transmit(static_cast<u8>(value));
  if (offset / 4 == CONTROL) control_ = value;
  if (offset / 4 == RESET && value != 0) Reset();
}

void FLinkTransceiver::Reset() {
  control_ = 0;
  outgoing_.clear();
  // The level is derived from this time, so it must go back as well for the FIFO to read as empty.
  idle_at_ = {};
  transmitter_.Cancel();
  received_.clear();
  fpga_.SetLevels(interrupt_bit_, false);
}

u32 FLinkTransceiver::TransmitLevel() const {
  const Time left = idle_at_ - engine_.now();
  // Rounds up, so a byte partly sent still counts: 12 us left gives 3.
  return left > Time{} ? static_cast<u32>((left + BYTE_TIME - 1ns) / BYTE_TIME) : 0;
}

// Bytes that follow each other without a gap reach the line in one piece, which saves an event for each.
void FLinkTransceiver::Transmit(u8 byte) {
  // A byte written to a full FIFO is dropped without a sign.
  if (TransmitLevel() >= TRANSMIT_FIFO_BYTES) return;
  outgoing_.push_back(byte);
  // After a pause the byte starts now; otherwise it follows the one before it.
  idle_at_ = std::max(idle_at_, engine_.now()) + BYTE_TIME;
  transmitter_.At(idle_at_);
}

void FLinkTransceiver::FinishTransmit() {
  if (line_ != nullptr) line_->Carry(outgoing_);
  outgoing_.clear();
}

void FLinkTransceiver::Receive(ByteView bytes) {
  if (!fpga_.configured()) return;
  // With 500 bytes queued, only 12 of 20 new ones fit and the rest are lost.
  const size_t count = std::min(bytes.size(), RECEIVE_FIFO_BYTES - received_.size());
  received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  fpga_.SetLevels(interrupt_bit_, !received_.empty());
}

u8 FLinkTransceiver::TakeReceived() {
  if (received_.empty()) return 0;
  const u8 byte = received_.front();
  received_.pop_front();
  if (received_.empty()) fpga_.SetLevels(interrupt_bit_, false);
  return byte;
}

}  // namespace sim
