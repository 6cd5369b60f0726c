// One of the FPGA's two F-Link blocks: a UART at 2 Mbit/s whose transmit FIFO holds the longest packet.
// The serial drivers know the same registers as channels 5 and 6.
#pragma once

#include <deque>

#include "sim/board/fpga.h"

namespace sim {

class FLinkTransceiver final : public Device {
 public:
  static constexpr Time BYTE_TIME = 5us;

  class Line {
   public:
    // The last of these bytes has just left.
    virtual void Carry(ByteView bytes) = 0;

   protected:
    ~Line() = default;
  };

  FLinkTransceiver(Engine& engine, Fpga& fpga, unsigned link);

  void PlugInto(Line* line) { line_ = line; }

  // When the last byte written so far leaves, or left.
  Time idle_at() const { return idle_at_; }

  // The last of these bytes has just arrived.
  void Receive(ByteView bytes);

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  u32 TransmitLevel() const;
  void Transmit(u8 byte);
  void FinishTransmit();
  u8 TakeReceived();

  Engine& engine_;
  Fpga& fpga_;
  u32 interrupt_bit_;
  Line* line_ = nullptr;
  u32 control_ = 0;
  Bytes outgoing_;
  Time idle_at_{};
  Timer transmitter_;
  std::deque<u8> received_;
};

}  // namespace sim
