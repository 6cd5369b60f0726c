#include "board/serial/buffered_serial_port.h"

#include <algorithm>

#include "arch/bus.h"
#include "base/assert.h"
#include "kernel/memory.h"
#include "kernel/timeout.h"

namespace zmx {

void HwUart::service() {
  if (port_ != nullptr) port_->Service();
}

kthread_mutex& HwUart::port_lock() const { return port_->lock_; }

void BufferedSerialPort::init() {
  if (transmit_storage_ == nullptr)
    transmit_storage_ = static_cast<u8*>(bus::to_pointer(pmem_alloc_aligned(TransmitRing::SIZE, PAGE_BYTES)));
}

void BufferedSerialPort::attach(HwUart& uart) {
  ZMX_ASSERT(transmit_storage_ != nullptr);
  const MutexLock hold(lock_);
  uart_ = &uart;
  transmit_.Reset(transmit_storage_);
  received_.Clear();
  uart_->open(*this, settings_);
}

void BufferedSerialPort::set_line(const LineSettings& settings) {
  const MutexLock hold(lock_);
  settings_ = settings;
  if (uart_ == nullptr) return;

  uart_->close();
  tx_done();  // What the hardware held is gone, and no interrupt will ever say so.
  uart_->open(*this, settings_);
  WakeWaiters();
}

semaphore* BufferedSerialPort::read_begin(size_t count) {
  const MutexLock hold(lock_);
  uart_->rx_pump();
  data_wanted_.Arm(count, received_.size());
  return data_wanted_.event();
}

void BufferedSerialPort::read_cancel() {
  const MutexLock hold(lock_);
  data_wanted_.Cancel();
}

size_t BufferedSerialPort::rx_ready() {
  const MutexLock hold(lock_);
  return received_.size();
}

size_t BufferedSerialPort::read(std::span<u8> bytes, Block block) {
  const MutexLock only_reader(one_reader_);
  const MutexLock hold(lock_);
  std::span<u8> rest = bytes;
  while (!rest.empty()) {
    uart_->rx_pump();
    const size_t count = received_.Read(rest);
    rest = rest.subspan(count);
    if (block == Block::NO) break;

    // Only an empty pump says that the UART holds nothing back, for which it would not interrupt again.
    if (count == 0) data_wanted_.Await(std::min(rest.size(), WAKE_LEVEL), lock_);
  }
  return bytes.size() - rest.size();
}

size_t BufferedSerialPort::write(std::span<const u8> bytes, Block block) {
  const MutexLock only_writer(one_writer_);
  const MutexLock hold(lock_);
  std::span<const u8> rest = bytes;
  last_write_whole_ = rest.empty();
  while (!rest.empty()) {
    const size_t wanted = std::min(rest.size(), WAKE_LEVEL);
    if (block == Block::YES && transmit_.room() < wanted) {
      room_wanted_.Await(wanted, lock_);
      continue;
    }
    rest = rest.subspan(transmit_.Write(rest));
    uart_->tx_pump();
    if (block == Block::NO) break;
  }
  last_write_whole_ = rest.empty();
  return bytes.size() - rest.size();
}

bool BufferedSerialPort::last_write_whole() {
  const MutexLock hold(lock_);
  return last_write_whole_;
}

// What the hardware already has stays in the ring until it is reported sent.
void BufferedSerialPort::flush_tx() {
  const MutexLock hold(lock_);
  transmit_.DiscardUnhanded();
  WakeWaiters();
}

void BufferedSerialPort::drain_tx() {
  const MutexLock hold(lock_);
  if (uart_ == nullptr) return;
  Deadline deadline(DrainLimitMs());
  while (transmit_.queued() != 0)
    if (!drained_.Await(TransmitRing::SIZE, lock_, deadline.event())) return;
}

// What is queued, in the longest character, at the line's rate; but a line too slow for that, or stopped,
// holds the restart of a protocol no longer than a whole ring takes at 9600 baud. A channel whose rate is its
// hardware's own is given that time too.
u64 BufferedSerialPort::DrainLimitMs() const {
  constexpr u64 LONGEST_CHARACTER_BITS = 12;
  constexpr u64 SERVICE_MS = 20;  // For the interrupt thread to report the last piece done.
  constexpr u64 LONGEST_MS = 1300;
  if (settings_.baud == 0) return LONGEST_MS;
  return std::min(transmit_.queued() * LONGEST_CHARACTER_BITS * 1000 / settings_.baud + SERVICE_MS,
                  LONGEST_MS);
}

void BufferedSerialPort::Service() {
  const MutexLock hold(lock_);
  uart_->poll();
  WakeWaiters();
}

void BufferedSerialPort::WakeWaiters() {
  data_wanted_.Check(received_.size());
  room_wanted_.Check(transmit_.room());
  drained_.Check(transmit_.room());
}

}  // namespace zmx
