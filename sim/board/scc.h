// One SCC in UART mode, with the line driver behind it: its registers, its parameter RAM and its two rings
// of descriptors in dual-port RAM.
#pragma once

#include "sim/board/fpga.h"
#include "sim/board/serial_line.h"

namespace sim {

class Scc final : public Device, public SerialLine::Uart, Ram::Watcher {
 public:
  static constexpr unsigned COUNT = 4;

  Scc(Mpc8270& chip, Fpga& fpga, unsigned index);

  void PlugInto(SerialLine& line);

  std::optional<LineFormat> Format() const override;
  bool Driving() const override;
  void Receive(u8 byte) override;

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  // A ring of descriptors, and the channel's place in it.
  struct Cursor {
    u32 table = 0;
    u32 descriptor = 0;
    u32 bytes_done = 0;
  };

  void OnRamWrite(u32 /*offset*/) override { StartTransmit(); }
  void InitialiseParameters();
  u32 Parameter(u32 offset) const;
  bool PinsConnected() const;
  u32 BaudRate() const;

  bool Owns(const Cursor& cursor) const;
  u8* NextByte(const Cursor& cursor);
  void CloseDescriptor(Cursor& cursor, u16 event);
  void CloseReceiveBuffer();
  void StartTransmit();
  void FinishTransmit();
  void Signal(u16 events);

  Mpc8270& chip_;
  Ram& ram_;
  Fpga& fpga_;
  unsigned index_;
  SerialLine* line_ = nullptr;

  u32 mode_ = 0;
  u32 mode_high_ = 0;
  u16 protocol_mode_ = 0;
  u16 events_ = 0;
  u16 event_mask_ = 0;
  bool initialised_ = false;

  Cursor receive_;
  Cursor transmit_;
  Timer idle_;
  Timer transmitter_;
};

}  // namespace sim
