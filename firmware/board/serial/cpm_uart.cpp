/*
 * Moves bytes between the port's rings and two tables of sixteen descriptors. Setting BD_READY
 * gives a descriptor to the communications processor; once the bit is clear it is finished.
 * Received buffers are copied into the port and armed again. Pieces to send are handed over where
 * they lie, and their starts wait in in_flight_ until CompleteTransmits releases their room. A
 * reset has to come before any pumping.
 */
#include "board/serial/cpm_uart.h"

#include "board/serial/buffered_serial_port.h"
#include "kernel/memory.h"

namespace zmx {

void CpmUart::DescriptorTable::Reset(u32 offset) {
  table_ = dual_port_ram.At(offset);
  for (u32 index = 0; index < DESCRIPTOR_COUNT; ++index) {
    At(index).Write(BD_STATUS, index == DESCRIPTOR_COUNT - 1 ? BD_WRAP : 0);
    At(index).Write(BD_LENGTH, 0);
    At(index).Write(BD_BUFFER, 0);
  }
}

// Old status bits are cleared on the way, except the wrap bit, which ends the table at descriptor
// 15.
void CpmUart::DescriptorTable::Arm(u32 index, std::span<const u8> buffer) const {
  const RegisterBlock descriptor = At(index);
  descriptor.Write(BD_LENGTH, static_cast<u16>(buffer.size()));
  descriptor.Write(BD_BUFFER, bus::to_address(buffer.data()));

  // Last, for it hands the descriptor over.
  descriptor.Modify(BD_STATUS, static_cast<u16>(~BD_WRAP), BD_READY | BD_INTERRUPT);
}

void CpmUart::reset(u32 receive_table, u32 transmit_table) {
  // Allocated once and kept for later resets.
  if (receive_buffers_ == nullptr) {
    const u32 address = pmem_alloc_aligned(DESCRIPTOR_COUNT * RECEIVE_BUFFER_SIZE, PAGE_BYTES);
    receive_buffers_ = static_cast<u8*>(bus::to_pointer(address));
  }

  transmit_.Reset(transmit_table);
  next_completed_ = 0;
  in_flight_.Clear();

  receive_.Reset(receive_table);
  next_received_ = 0;
  for (u32 index = 0; index < DESCRIPTOR_COUNT; ++index) ArmReceive(index);
}

std::span<u8> CpmUart::ReceiveBuffer(u32 index) const {
  return {receive_buffers_ + index % DESCRIPTOR_COUNT * RECEIVE_BUFFER_SIZE, RECEIVE_BUFFER_SIZE};
}

void CpmUart::ArmReceive(u32 index) const {
  const std::span<u8> buffer = ReceiveBuffer(index);
  // Drops stale data, so that a later read sees what was received. Each buffer is one whole cache
  // line, so no neighbour is touched.
  bus::cache_invalidate(buffer.data(), buffer.size());
  receive_.Arm(index, buffer);
}

void CpmUart::rx_pump() {
  for (; receive_.Finished(next_received_); ++next_received_) {
    const u16 length = std::min(receive_.Length(next_received_), RECEIVE_BUFFER_SIZE);
    if (!port_->rx_room(length)) return;  // It stays in its descriptor until a reader has made room.
    port_->rx_put(ReceiveBuffer(next_received_).first(length));
    ArmReceive(next_received_);
  }
}

void CpmUart::tx_pump() {
  while (!in_flight_.full() && port_->tx_pending()) {
    const std::span<const u8> piece = port_->tx_chunk();
    // The piece must be in RAM before Arm lets the processor fetch it.
    bus::cache_write_back(piece.data(), piece.size());
    // With next_completed_ at 14 and 3 pieces in flight the index is 17, which is descriptor 1.
    transmit_.Arm(next_completed_ + static_cast<u32>(in_flight_.size()), piece);
    in_flight_.Push(port_->tx_advance(piece.size()));
  }
}

void CpmUart::CompleteTransmits() {
  // A descriptor that was never armed also reads as finished, so in_flight_ is asked first.
  for (; !in_flight_.empty() && transmit_.Finished(next_completed_); ++next_completed_) in_flight_.Discard(1);

  // Whatever lies before the oldest unfinished piece is sent: with starts 100 and 150 still
  // queued, the room before 100 is released.
  if (in_flight_.empty())
    port_->tx_done();
  else
    port_->tx_set_done(in_flight_[0]);
}

}  // namespace zmx
