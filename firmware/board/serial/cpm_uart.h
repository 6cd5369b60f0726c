// A UART of the communications processor, which works through two rings of buffer descriptors in dual-port
// RAM. It receives into small buffers of its own and sends straight from its port's ring.
#pragma once

#include <array>

#include "arch/mpc8270.h"
#include "base/ring.h"
#include "board/serial/hw_uart.h"

namespace zmx {

class CpmUart : public HwUart {
 public:
  void rx_pump() final;
  void tx_pump() final;

 protected:
  static constexpr u32 DESCRIPTOR_COUNT = 16;
  static constexpr u32 TABLE_SIZE = DESCRIPTOR_COUNT * BD_SIZE;
  static constexpr u16 RECEIVE_BUFFER_SIZE = bus::CACHE_LINE_SIZE;

  CpmUart() = default;
  ~CpmUart() = default;

  // Starts both rings afresh at these offsets in dual-port RAM. The channel must be stopped.
  void reset(u32 receive_table, u32 transmit_table);

  // Gives the port back the room of what has been sent.
  void CompleteTransmits();

 private:
  class DescriptorTable {
   public:
    void Reset(u32 offset);
    void Arm(u32 index, std::span<const u8> buffer) const;
    bool Finished(u32 index) const { return (At(index).Read(BD_STATUS) & BD_READY) == 0; }
    u16 Length(u32 index) const { return At(index).Read(BD_LENGTH); }

   private:
    RegisterBlock At(u32 index) const { return table_.At(index % DESCRIPTOR_COUNT * BD_SIZE); }

    RegisterBlock table_;
  };

  std::span<u8> ReceiveBuffer(u32 index) const;
  void ArmReceive(u32 index) const;

  // The indexes run freely; the number of descriptors divides their range.
  DescriptorTable receive_;
  u8* receive_buffers_ = nullptr;
  u32 next_received_ = 0;

  DescriptorTable transmit_;
  u32 next_completed_ = 0;
  Ring<u32, DESCRIPTOR_COUNT> in_flight_;  // Where each piece starts in the port's ring.
};

}  // namespace zmx
