// One of SCC1-SCC4 as a UART: its pins, its baud-rate generator, its parameters and its interrupt. Driven
// under its port's lock, from the callers' threads and from the interrupt thread of its name.
#pragma once

#include <optional>

#include "board/serial/cpm_uart.h"

namespace zmx {

class SccUart final : public CpmUart {
 public:
  // 0-3, before the port is attached.
  void set_channel(u32 index);

  void open(BufferedSerialPort& port, const LineSettings& settings) override;
  void close() override;
  void poll() override;
  int wait_event() override { return 0; }  // The SCC has no event of its own to wait for.

 private:
  u32 receive_table() const;
  u32 transmit_table() const;

  void set_line(const LineSettings& settings) const;
  void ConnectPins() const;
  u32 StartClock(u32 baud) const;
  void InitialiseParameters() const;
  void EnableInterrupts();

  u32 index_ = 0;
  RegisterBlock registers_;
  std::optional<int> interrupt_;  // Its handle, once it is attached.
};

}  // namespace zmx
