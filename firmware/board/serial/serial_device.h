// A serial port as its users see it. For threads; one reader and one writer may be at work at a time.
#pragma once

#include <span>

#include "kernel/semaphore.h"

namespace zmx {

struct LineSettings {
  static constexpr u32 NO_PARITY = 0;
  static constexpr u32 ODD_PARITY = 1;
  static constexpr u32 EVEN_PARITY = 2;

  u32 baud = 0;
  u32 data_bits = 0;
  u32 parity = NO_PARITY;
  u32 stop_bits = 0;
  u32 standard = 0;  // 0 is RS-232. Only passed on: the line drivers are not the UART's.
};

enum class Block : bool { NO, YES };

class SerialDevice : Pinned {
 public:
  // Before anything else.
  virtual void init() = 0;

  // Only the SCC ports heed it.
  virtual void set_line(const LineSettings& settings) = 0;

  // The semaphore is posted once, when `count` bytes wait. Either take that post or call `read_cancel`.
  virtual semaphore* read_begin(size_t count) = 0;
  virtual void read_cancel() = 0;

  // Both return how many bytes they moved: all of them when they may block.
  virtual size_t read(std::span<u8> bytes, Block block) = 0;
  virtual size_t write(std::span<const u8> bytes, Block block) = 0;

  // Discards what the hardware has not yet been given.
  virtual void flush_tx() = 0;

  // Waits until the hardware has sent all that was written, but not for long: a line that has stopped, or
  // crawls, holds nobody up.
  virtual void drain_tx() = 0;

  // How many received bytes wait.
  virtual size_t rx_ready() = 0;

 protected:
  SerialDevice() = default;
  ~SerialDevice() = default;
};

}  // namespace zmx
