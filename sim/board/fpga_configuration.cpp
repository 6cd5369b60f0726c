/*
 * Follows one load of the FPGA from pin to pin. PROG low drops the old configuration and pulls
 * INIT down; PROG high releases INIT and starts the search for the sync word; the start command
 * after it configures the FPGA and raises DONE. A fault chosen when PROG falls stays for that load
 * and spoils one of these steps.
 */
#include "sim/board/fpga_configuration.h"

namespace sim {
namespace {

constexpr u32 PROG = 0x80000;
constexpr u32 INIT = 0x20000;
constexpr u32 DONE = 0x4;

constexpr u32 SYNC_WORD = 0xAA995566;
constexpr u64 START_COMMAND = 0x30008001'0000000D;
constexpr u32 READY = 0xEB90;

// The memory controller: the FPGA's bank, and the mode of the programmable machine that clocks the port.
constexpr u32 BANK_BASE = 0x10120;
constexpr u32 BANK_ON_MACHINE_A = Fpga::BASE | 0x1881;
constexpr u32 MACHINE_A_MODE = 0x10170;
constexpr u32 MACHINE_DATA = 0x10188;
constexpr u32 MODE_OPERATION = 0x30000000;  // 0 runs its program.

}  // namespace

FpgaConfiguration::FpgaConfiguration(Mpc8270& chip, Fpga& fpga)
    : chip_(chip), fpga_(fpga), pins_(chip.port('C')) {
  chip.AddLatches(BANK_BASE, 8);
  chip.AddLatches(MACHINE_A_MODE, 4);
  chip.AddLatches(MACHINE_DATA, 4);
  fpga.SetConfigurationPort(port_);
  // Being in the register map, the ready word is reset with the other parts, which puts the pins
  // back however the configuration was lost.
  fpga.registers().Map(0, 4, ready_word_);
  pins_.Listen(PROG, *this);
  Forget();
}

void FpgaConfiguration::FailNextLoads(unsigned count, Fault fault) {
  loads_to_fail_ = count;
  next_fault_ = fault;
}

void FpgaConfiguration::Forget() {
  state_ = State::IDLE;
  pins_.Drive(INIT, true);
  pins_.Drive(DONE, false);
}

void FpgaConfiguration::OnPins(u32 levels, u32 /*changed*/) {
  if ((levels & PROG) == 0) {
    // After FailNextLoads(2, DEAF) the next two loads get the fault and the third gets none.
    fault_ = loads_to_fail_ > 0 ? next_fault_ : Fault::NONE;
    if (loads_to_fail_ > 0) --loads_to_fail_;
    fpga_.SetConfigured(false);
    Forget();
    // Must follow Forget, which drives INIT high.
    pins_.Drive(INIT, fault_ == Fault::DEAF);
  } else {
    state_ = State::SEEKING_SYNC;
    pins_.Drive(INIT, true);
  }
}

bool FpgaConfiguration::PortIsClocked() const {
  return chip_.Latch(BANK_BASE, 4) == BANK_ON_MACHINE_A &&
         (chip_.Latch(MACHINE_A_MODE, 4) & MODE_OPERATION) == 0;
}

void FpgaConfiguration::TakeByte(u8 byte) {
  // A sliding window of eight bytes, so the sync word and the command are found at any byte
  // position.
  last_bytes_ = last_bytes_ << 8 | byte;
  if (state_ == State::SEEKING_SYNC && static_cast<u32>(last_bytes_) == SYNC_WORD) {
    // Once INIT has dropped, further bytes do nothing until PROG starts a new load.
    state_ = fault_ == Fault::INIT_DROPS ? State::IDLE : State::LOADING;
    pins_.Drive(INIT, state_ == State::LOADING);
  } else if (state_ == State::LOADING && last_bytes_ == START_COMMAND && fault_ != Fault::DONE_STAYS_LOW) {
    state_ = State::IDLE;
    fpga_.SetConfigured(true);
    pins_.Drive(DONE, true);
  }
}

void FpgaConfiguration::Port::Write(u32 /*offset*/, unsigned bytes, u32 value) {
  // One byte travels in each word, at the top: 0xAA000000 delivers 0xAA. Narrower writes are
  // ignored.
  if (bytes == 4 && owner_.PortIsClocked()) owner_.TakeByte(static_cast<u8>(value >> 24));
}

u32 FpgaConfiguration::ReadyWord::Read(u32 /*offset*/, unsigned /*bytes*/) {
  return owner_.fault_ == Fault::NEVER_READY ? 0 : READY;
}

}  // namespace sim
