/*
 * Wires the chip together from two nested address maps: the bus, and the internal register block
 * that is mapped into it as one device. Both fall back to nothing_, which records a bus timeout
 * and raises a machine check. Registers with an effect go to Control, while those that only need
 * to be remembered go to latches_, from which methods such as BaudRateGeneratorHz() work out their
 * results on demand.
 */
#include "sim/board/mpc8270.h"

namespace sim {
namespace {

constexpr u32 MEGABYTE = 1 << 20;
constexpr u32 EARLY_INTERNAL_BASE = 0xF0000000;
constexpr u32 INTERNAL_SIZE = 0x20000;
constexpr u32 DUAL_PORT_RAM_SIZE = 0x10000;

enum Offset : u32 {
  PPC_ACR = 0x10028,  // And the two arbitration-level registers.
  TESCR1 = 0x10040,   // And three more bus-error registers.
  BR0 = 0x10100,      // Twelve chip selects of two registers.
  IMMR = 0x101A8,
  SCCR = 0x10C80,
  SCMR = 0x10C88,
  PORT_A = 0x10D00,
  BRGC5 = 0x115F0,
  CPCR = 0x119C0,
  BRGC1 = 0x119F0,
};

constexpr u32 BUS_TIMEOUT = 0x80000000;
constexpr u32 PART_NUMBER = 0x0A00;
constexpr u32 CLOCK_MODE = 3 << 20 | 5;  // The PLL multiplies by 6, and the bus takes a quarter.
constexpr u32 CLOCK_CONTROL = 1;         // The baud-rate generators take a sixteenth.
constexpr u32 COMMAND_FLAG = 0x10000;
constexpr unsigned COMMAND_SUB_BLOCK_SHIFT = 21;
constexpr u32 COMMAND_SUB_BLOCK_MASK = 0x1F;
constexpr u32 COMMAND_OPCODE_MASK = 0xF;

// A baud-rate generator's configuration word.
constexpr u32 BRG_ENABLED = 0x10000;
constexpr unsigned BRG_DIVISOR_SHIFT = 1;
constexpr u32 BRG_DIVISOR_MASK = 0xFFF;
constexpr u32 BRG_DIVIDE_BY_16 = 0x1;

}  // namespace

Mpc8270::Mpc8270(Engine& engine)
    : engine_(engine),
      bus_(u64{1} << 32, MEGABYTE, nothing_),
      internal_(INTERNAL_SIZE, 4, nothing_),
      memory_(MEMORY_SIZE, nothing_),
      dual_port_ram_(DUAL_PORT_RAM_SIZE, nothing_),
      latches_(INTERNAL_SIZE, nothing_),
      core_(engine, bus_, memory_) {
  bus_.Map(0, MEMORY_SIZE, memory_);
  MoveInternalBlock(INTERNAL_BASE);
  internal_.Map(0, DUAL_PORT_RAM_SIZE, dual_port_ram_);
  // With a last argument of 0 a device sees offsets from the start of the block, as the
  // comparisons in Control expect. The ports are mapped without it and see offsets from their own
  // first register.
  internal_.Map(TESCR1, 16, control_, 0);
  for (const u32 offset : {IMMR, SCCR, SCMR, CPCR}) internal_.Map(offset, 4, control_, 0);
  for (u32 i = 0; i < ports_.size(); ++i) internal_.Map(PORT_A + 0x20 * i, 0x14, ports_[i]);
  interrupts_.MapInto(internal_);
  AddLatches(PPC_ACR, 12);
  AddLatches(BR0, 12 * 8);
  AddLatches(BRGC1, 16);
  AddLatches(BRGC5, 16);
}

// Returns the block to its power-on base wherever IMMR had moved it. The handlers given to
// OnCommand() stay registered.
void Mpc8270::Reset(bool early_board) {
  core_.Stop();
  bus_.Reset();
  dual_port_ram_.Clear();
  latches_.Clear();
  bus_errors_ = 0;
  MoveInternalBlock(early_board ? EARLY_INTERNAL_BASE : INTERNAL_BASE);
}

void Mpc8270::MoveInternalBlock(u32 base) {
  // The old place must be unmapped before internal_base_ is overwritten, since that is the only
  // record of it.
  bus_.Unmap(internal_base_, MEGABYTE);
  // Rounds down to the bus map's unit: 0xF0012345 becomes 0xF0000000. The low bits are therefore
  // free for the part number when IMMR is read.
  internal_base_ = base / MEGABYTE * MEGABYTE;
  bus_.Map(internal_base_, MEGABYTE, internal_);
}

std::span<u8> Mpc8270::Dma(u32 address, size_t size) {
  // Each address from the block's base upwards is taken as an offset into dual-port RAM, so the
  // result follows the block when it moves.
  return address >= internal_base_ ? dual_port_ram_.Range(address - internal_base_, size)
                                   : memory_.Range(address, size);
}

void Mpc8270::OnCommand(unsigned sub_block, std::function<void(unsigned)> channel) {
  // A second handler for a sub-block replaces the first, and a number above 31 throws
  // std::out_of_range.
  channels_.at(sub_block) = std::move(channel);
}

u32 Mpc8270::BaudRateGeneratorHz(unsigned generator) const {
  // Generators 1-4 and 5-8 sit in two separate groups of registers.
  const u32 word = Latch(generator <= 4 ? BRGC1 + 4 * (generator - 1) : BRGC5 + 4 * (generator - 5), 4);
  const bool enabled = (word & BRG_ENABLED) != 0;
  // The field holds the divisor less one. For 0x10144 it is 162, so the divisor is 163, and
  // without the prescaler the output is 25,000,000 / 163 = 153,374 Hz, rounded down.
  const u32 divisor = (word >> BRG_DIVISOR_SHIFT & BRG_DIVISOR_MASK) + 1;
  const u32 prescaler = (word & BRG_DIVIDE_BY_16) != 0 ? 16 : 1;
  return enabled ? BRG_CLOCK_HZ / (divisor * prescaler) : 0;
}

u32 Mpc8270::Nothing::Read(u32 offset, unsigned bytes) {
  // A read fails in the same way as a write, and the 0 is only there to return something.
  Write(offset, bytes, 0);
  return 0;
}

void Mpc8270::Nothing::Write(u32 /*offset*/, unsigned /*bytes*/, u32 /*value*/) {
  chip_.bus_errors_ |= BUS_TIMEOUT;
  chip_.core_.RaiseMachineCheck();
}

u32 Mpc8270::Control::Read(u32 offset, unsigned /*bytes*/) {
  switch (offset) {
    case TESCR1:
      return chip_.bus_errors_;
    case IMMR:
      return chip_.internal_base_ | PART_NUMBER;
    case SCCR:
      return CLOCK_CONTROL;
    case SCMR:
      return CLOCK_MODE;
    default:
      return 0;  // A command is done as soon as it is given.
  }
}

void Mpc8270::Control::Write(u32 offset, unsigned /*bytes*/, u32 value) {
  // Writing a one clears that error bit and a zero leaves it, so the timeout bit stays set until
  // software acknowledges it.
  if (offset == TESCR1) chip_.bus_errors_ &= ~value;
  if (offset == IMMR) chip_.MoveInternalBlock(value);
  if (offset == CPCR && (value & COMMAND_FLAG) != 0) {
    // The five-bit mask keeps the index within the 32 handlers. 0x00A10003 has the flag set and
    // gives opcode 3 to sub-block 5; a sub-block without a handler ends in a machine check.
    const auto& channel = chip_.channels_[value >> COMMAND_SUB_BLOCK_SHIFT & COMMAND_SUB_BLOCK_MASK];
    channel ? channel(value & COMMAND_OPCODE_MASK) : chip_.nothing_.Write(offset, 4, value);
  }
}

}  // namespace sim
