// One FCC in Ethernet mode: its registers, its parameter RAM and its two descriptor rings in main memory.
#pragma once

#include "sim/board/ethernet.h"
#include "sim/board/mpc8270.h"

namespace sim {

class FastEthernet final : public Device, public Station, Ram::Watcher {
 public:
  FastEthernet(Mpc8270& chip, unsigned unit);

  void Receive(ByteView frame) override;

  // Faults.
  void DamageNextFrame(u16 error_bits) { next_errors_ = error_bits; }  // Receive descriptor bits.
  void StallTransmitter(bool stalled);

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  void OnRamWrite(u32 offset) override;
  void InitialiseParameters();
  u32 Parameter(u32 offset, unsigned bytes) const;
  bool Enabled(u32 direction) const;
  bool Accepts(ByteView frame) const;
  void StartTransmit();
  void FinishTransmit();
  void Signal(u16 events);

  Mpc8270& chip_;
  Ram& memory_;
  unsigned unit_;
  u32 mode_ = 0;
  u32 protocol_mode_ = 0;
  u16 events_ = 0;
  u16 event_mask_ = 0;
  bool initialised_ = false;
  u32 receive_descriptor_ = 0;
  u32 transmit_descriptor_ = 0;
  Bytes outgoing_;
  Timer transmitter_;
  bool stalled_ = false;
  u16 next_errors_ = 0;
};

}  // namespace sim
