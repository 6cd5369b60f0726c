// One end of a serial cable in software: what is written to it is read from its peer. Each end owns the ring
// that it reads from and the lock on it; no thread holds both ends' locks, or waits with one.
#pragma once

#include "base/ring.h"
#include "board/serial/serial_device.h"
#include "board/serial/threshold.h"

namespace zmx {

class SoftPipeUart final : public SerialDevice {
 public:
  void set_peer(SoftPipeUart& peer) { peer_ = &peer; }

  void init() override {}  // It is ready once constructed, and the peer may already have written to it.
  void set_line(const LineSettings& /*settings*/) override {}
  semaphore* read_begin(size_t count) override;
  void read_cancel() override;
  size_t read(std::span<u8> bytes, Block block) override;
  size_t write(std::span<const u8> bytes, Block block) override;
  void flush_tx() override {}
  void drain_tx() override {}  // What was written is in the peer's ring already.
  size_t rx_ready() override;

 private:
  static constexpr size_t CAPACITY = 1024;

  size_t Accept(std::span<const u8> bytes, Block block);

  SoftPipeUart* peer_ = nullptr;
  kthread_mutex one_reader_;
  kthread_mutex one_writer_;

  kthread_mutex lock_;
  Ring<u8, CAPACITY> received_;
  Threshold data_wanted_;  // This end's reader waits on it.
  Threshold room_wanted_;  // The peer's writer waits on it.
};

}  // namespace zmx
