// How the FPGA comes by its configuration: the pins PROG, INIT and DONE, the port that takes the bit stream,
// and the ready word. Any stream will do that has the sync word, and later the command to start.
#pragma once

#include "sim/board/fpga.h"

namespace sim {

class FpgaConfiguration final : ParallelPort::Listener, Pinned {
 public:
  enum class Fault {
    NONE,
    DEAF,        // INIT ignores PROG.
    INIT_DROPS,  // Just after the sync word.
    DONE_STAYS_LOW,
    NEVER_READY,
  };

  FpgaConfiguration(Mpc8270& chip, Fpga& fpga);

  // A load begins when PROG falls.
  void FailNextLoads(unsigned count, Fault fault);

 private:
  class Port final : public Device {
   public:
    explicit Port(FpgaConfiguration& owner) : owner_(owner) {}
    u32 Read(u32 /*offset*/, unsigned /*bytes*/) override { return 0; }
    void Write(u32 offset, unsigned bytes, u32 value) override;

   private:
    FpgaConfiguration& owner_;
  };

  class ReadyWord final : public Device {
   public:
    explicit ReadyWord(FpgaConfiguration& owner) : owner_(owner) {}
    u32 Read(u32 offset, unsigned bytes) override;
    void Write(u32 /*offset*/, unsigned /*bytes*/, u32 /*value*/) override {}
    void Reset() override { owner_.Forget(); }

   private:
    FpgaConfiguration& owner_;
  };

  enum class State { IDLE, SEEKING_SYNC, LOADING };

  void OnPins(u32 levels, u32 changed) override;
  void Forget();
  bool PortIsClocked() const;
  void TakeByte(u8 byte);

  Mpc8270& chip_;
  Fpga& fpga_;
  ParallelPort& pins_;
  Port port_{*this};
  ReadyWord ready_word_{*this};

  State state_ = State::IDLE;
  u64 last_bytes_ = 0;
  Fault fault_ = Fault::NONE;  // Of the load in progress.
  Fault next_fault_ = Fault::NONE;
  unsigned loads_to_fail_ = 0;
};

}  // namespace sim
