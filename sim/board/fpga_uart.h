// One UART channel of the FPGA: a FIFO each way at 38400 baud, an event when a byte arrives and another when
// the transmit FIFO runs empty. Channels 5 and 6 are the F-Link's and have a model of their own.
#pragma once

#include "sim/board/fpga.h"
#include "sim/board/serial_line.h"

namespace sim {

class FpgaUart final : public Device, public SerialLine::Uart {
 public:
  static constexpr LineFormat FORMAT = {.baud = 38400};
  static constexpr size_t TRANSMIT_FIFO_SIZE = 512;
  static constexpr size_t RECEIVE_FIFO_SIZE = 1024;

  struct Wiring {
    std::string_view line;
    u32 first_word;
    u32 receive_event;  // The transmit event is the next bit.
    u32 driver_enable;  // In the output-enable word; 0 where the line is this card's alone.
  };

  // Channels 0-4, 7 and 8.
  static constexpr std::array<Wiring, 7> WIRINGS = {{
      {"S5", 80, 1 << 18, 0},
      {"T1", 96, 1 << 8, 0x01},
      {"T2", 112, 1 << 10, 0x02},
      {"T3", 128, 1 << 12, 0x08},
      {"T4", 144, 1 << 14, 0x20},
      {"FT1", 544, 1 << 4, 0},
      {"FT2", 560, 1 << 6, 0},
  }};

  FpgaUart(Engine& engine, Fpga& fpga, const Wiring& wiring);

  const Wiring& wiring() const { return wiring_; }
  void PlugInto(SerialLine& line);

  std::optional<LineFormat> Format() const override;
  bool Driving() const override;
  void Receive(u8 byte) override;

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  void ClearFifos();
  void StartTransmit();
  void FinishTransmit();

  Fpga& fpga_;
  const Wiring& wiring_;
  SerialLine* line_ = nullptr;
  u32 control_ = 0;
  std::deque<u8> outgoing_;
  std::deque<u8> incoming_;
  Timer transmitter_;
};

}  // namespace sim
