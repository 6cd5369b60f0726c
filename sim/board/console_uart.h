// SMC1, the serial console: buffer descriptors in dual-port RAM, and a terminal at 115200 baud.
#pragma once

#include <deque>
#include <functional>
#include <string_view>

#include "sim/board/mpc8270.h"

namespace sim {

class ConsoleUart final : public Device, Ram::Watcher {
 public:
  explicit ConsoleUart(Mpc8270& chip);

  // Called for each byte as it leaves.
  void OnOutput(std::function<void(char)> terminal) { terminals_.push_back(std::move(terminal)); }

  // Bytes are held back until a receive descriptor is free, so a pasted text loses nothing.
  void Type(std::string_view text);

  // Faults.
  void TypeWithFramingError(char byte);
  void StickTransmitter(bool stuck);

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  struct Typed {
    char byte;
    u16 errors;
  };

  void OnRamWrite(u32 offset) override;
  void InitialiseParameters();
  bool LineMatchesTerminal() const;
  void Poll();
  void FinishTransmit();
  void FinishReceive();

  Mpc8270& chip_;
  Ram& ram_;
  u16 mode_ = 0;
  u32 receive_base_ = 0;
  u32 transmit_base_ = 0;
  u32 receive_descriptor_ = 0;
  u32 transmit_descriptor_ = 0;
  bool initialised_ = false;
  bool stuck_ = false;
  std::deque<Typed> typed_;
  Timer transmitter_;
  Timer receiver_;
  std::vector<std::function<void(char)>> terminals_;
};

}  // namespace sim
