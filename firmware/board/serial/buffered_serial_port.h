// A serial port with a ring of 1 KB each way in front of a hardware UART. The port's lock guards the rings
// and the UART; a thread that waits never holds it.
#pragma once

#include "base/ring.h"
#include "board/serial/hw_uart.h"
#include "board/serial/threshold.h"
#include "board/serial/transmit_ring.h"

namespace zmx {

class BufferedSerialPort final : public SerialDevice {
 public:
  // Opens the UART with the settings last given. Nothing can be read or written before.
  void attach(HwUart& uart);

  void init() override;
  void set_line(const LineSettings& settings) override;
  semaphore* read_begin(size_t count) override;
  void read_cancel() override;
  size_t read(std::span<u8> bytes, Block block) override;
  size_t write(std::span<const u8> bytes, Block block) override;
  void flush_tx() override;
  void drain_tx() override;
  size_t rx_ready() override;

  // Whether the last write put all of its bytes into the ring. Takes the port's lock.
  bool last_write_whole();

  // The UART's side, with the port's lock held.
  bool rx_room(size_t count) const { return count <= received_.room(); }
  void rx_put(std::span<const u8> bytes) { received_.Write(bytes); }
  bool tx_pending() const { return !tx_chunk().empty(); }
  std::span<const u8> tx_chunk() const { return transmit_.Chunk(); }
  u32 tx_advance(size_t count) { return transmit_.Hand(static_cast<u32>(count)); }
  void tx_set_done(u32 index) { transmit_.MarkDoneBefore(index); }
  void tx_done() { transmit_.MarkHandedDone(); }

 private:
  friend HwUart;

  static constexpr size_t RECEIVE_CAPACITY = 1023;

  // A long read or write is woken with a quarter of the ring to spare, so that the line never rests.
  static constexpr size_t WAKE_LEVEL = 768;

  u64 DrainLimitMs() const;
  void Service();
  void WakeWaiters();

  HwUart* uart_ = nullptr;
  LineSettings settings_;
  kthread_mutex lock_;
  kthread_mutex one_reader_;
  kthread_mutex one_writer_;

  u8* transmit_storage_ = nullptr;
  TransmitRing transmit_;
  Threshold room_wanted_;
  bool last_write_whole_ = true;
  Threshold drained_;  // Its level is the whole ring's room.

  Ring<u8, RECEIVE_CAPACITY> received_;
  Threshold data_wanted_;
};

}  // namespace zmx
