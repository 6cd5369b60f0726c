// One of the FPGA's nine UART channels: a FIFO each way, and a line format that the FPGA fixes. The FPGA has
// one interrupt for everything, whose handler calls the two interrupt entries.
#pragma once

#include "arch/bus.h"
#include "board/serial/hw_uart.h"
#include "kernel/semaphore.h"

namespace zmx {

inline constexpr u32 FPGA_UART_COUNT = 9;

class FpgaUart final : public HwUart {
 public:
  // Before the port is attached.
  void set_channel(u32 channel);

  // Both do nothing on a channel that has no port. The transmit interrupt is the channel's event when the
  // port's last write went into its ring whole.
  void rx_interrupt() { service(); }
  void tx_interrupt();

  void open(BufferedSerialPort& port, const LineSettings& settings) override;
  void close() override {}
  void rx_pump() override;
  void tx_pump() override;
  void poll() override;

  // A channel whose FIFO has not emptied within the time is reset.
  int wait_event() override;

 private:
  void reset();
  u32 TransmitLevel() const;

  RegisterBlock registers_;
  u32 fifo_size_ = 0;
  semaphore event_;
};

// Null above channel 8.
FpgaUart* fpgaUartGet(u32 channel);

}  // namespace zmx
