// A hardware UART channel, as its buffered port drives it. Every virtual call but `wait_event` is made under
// that port's lock.
#pragma once

#include "board/serial/serial_device.h"
#include "kernel/mutex.h"

namespace zmx {

class BufferedSerialPort;

class HwUart : Pinned {
 public:
  // Resets the channel, programs the line and starts both directions.
  virtual void open(BufferedSerialPort& port, const LineSettings& settings) = 0;
  virtual void close() = 0;

  virtual void rx_pump() = 0;  // From the hardware into the port's receive ring.
  virtual void tx_pump() = 0;  // From the port's transmit ring to the hardware.
  virtual void poll() = 0;     // All that an interrupt may have announced.

  // Waits for the channel's event: 0 when it came, -1 when the time ran out. Never with the port's lock held.
  virtual int wait_event() = 0;

  // For an interrupt thread: polls under the port's lock, and wakes the port's reader and writer.
  void service();
  static void service_isr(void* uart) { static_cast<HwUart*>(uart)->service(); }

  u32 overruns() const { return overruns_; }

 protected:
  HwUart() = default;
  ~HwUart() = default;

  kthread_mutex& port_lock() const;  // Of the port that opened it.

  BufferedSerialPort* port_ = nullptr;  // Null until it is opened.
  u32 overruns_ = 0;
};

}  // namespace zmx
