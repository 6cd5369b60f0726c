// The processor chip with its main memory: the core, the bus, and the internal register block in which the
// models of its channels claim their registers. An access that nothing claims is a machine check.
#pragma once

#include <array>
#include <functional>

#include "sim/board/interrupt_controller.h"
#include "sim/board/parallel_port.h"
#include "sim/engine/processor.h"

namespace sim {

class Mpc8270 : Pinned {
 public:
  static constexpr u32 MEMORY_SIZE = 32 << 20;
  static constexpr u32 INTERNAL_BASE = 0xE8000000;
  static constexpr u32 BRG_CLOCK_HZ = 25'000'000;

  explicit Mpc8270(Engine& engine);

  // Resets it and every device on its bus. Early boards come up with the register block elsewhere.
  void Reset(bool early_board);

  Engine& engine() { return engine_; }
  Processor& core() { return core_; }
  AddressMap& bus() { return bus_; }            // In units of 1 MB.
  AddressMap& internal() { return internal_; }  // In units of 4 bytes, by offset in the block.
  Device& nothing() { return nothing_; }        // Where a model sends an access that it refuses.
  Ram& memory() { return memory_; }
  Ram& dual_port_ram() { return dual_port_ram_; }
  InterruptController& interrupts() { return interrupts_; }
  ParallelPort& port(char letter) { return ports_[static_cast<size_t>(letter - 'A')]; }

  // Declares internal registers that only hold what was written, and reads one of them.
  void AddLatches(u32 offset, u32 size) { internal_.Map(offset, size, latches_, 0); }
  u32 Latch(u32 offset, unsigned bytes) const { return latches_.Load(offset, bytes); }

  // What a channel reaches at a physical address: main memory or dual-port RAM. Empty for anything else.
  std::span<u8> Dma(u32 address, size_t size);

  // The channel that carries out the communications processor's commands for a sub-block.
  void OnCommand(unsigned sub_block, std::function<void(unsigned opcode)> channel);

  // The output of generator 1-8; 0 while it is disabled.
  u32 BaudRateGeneratorHz(unsigned generator) const;

 private:
  class Nothing final : public Device {
   public:
    explicit Nothing(Mpc8270& chip) : chip_(chip) {}
    u32 Read(u32 offset, unsigned bytes) override;
    void Write(u32 offset, unsigned bytes, u32 value) override;

   private:
    Mpc8270& chip_;
  };

  // The registers that act: the block's base, the clocks, the bus errors and the command register.
  class Control final : public Device {
   public:
    explicit Control(Mpc8270& chip) : chip_(chip) {}
    u32 Read(u32 offset, unsigned bytes) override;
    void Write(u32 offset, unsigned bytes, u32 value) override;

   private:
    Mpc8270& chip_;
  };

  void MoveInternalBlock(u32 base);

  Engine& engine_;
  Nothing nothing_{*this};
  Control control_{*this};
  AddressMap bus_;
  AddressMap internal_;
  Ram memory_;
  Ram dual_port_ram_;
  Ram latches_;
  Processor core_;
  InterruptController interrupts_{core_};
  std::array<ParallelPort, 4> ports_;
  std::array<std::function<void(unsigned)>, 32> channels_;
  u32 internal_base_ = INTERNAL_BASE;
  u32 bus_errors_ = 0;
};

}  // namespace sim
