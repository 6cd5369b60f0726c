// The two battery-backed chips, the SRAM and the clock. The board's revision decides how each is wired, and
// each answers only once its chip select has been programmed for that wiring.
#pragma once

#include <optional>

#include "sim/board/memories.h"
#include "sim/board/mpc8270.h"

namespace sim {

class BatteryMemory : public Device {
 public:
  void Reset() override;

  // A fault: these bits of one byte of the store can no longer be changed.
  void StickBits(size_t index, u8 bits) {
    stuck_index_ = index;
    stuck_bits_ = bits;
  }

 protected:
  BatteryMemory(Mpc8270& chip, const Memories& memories, Store& store, u32 base, unsigned bank);

  bool Selected(unsigned port_bytes) const;
  void Keep(size_t index, u32 byte);

  Mpc8270& chip_;
  Store& store_;
  char revision_ = 0;  // The first letter of BRDREV, in upper case.

 private:
  const Memories& memories_;
  u32 base_;
  unsigned bank_;
  size_t stuck_index_ = 0;
  u8 stuck_bits_ = 0;
};

// Whatever the wiring, the store holds word k at 2k, the high byte first.
class Sram final : public BatteryMemory {
 public:
  static constexpr u32 BASE = 0xEA000000;

  Sram(Mpc8270& chip, Memories& memories);

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;

 private:
  std::optional<size_t> Decode(u32 offset, unsigned bytes) const;
  unsigned PortBytes() const { return revision_ <= 'B' ? 4 : 2; }
  unsigned HighByteShift() const { return 8 * PortBytes() - 8; }
  unsigned LowByteShift() const { return HighByteShift() - (revision_ <= 'A' ? 9 : 8); }
};

// Its clock is the top eight bytes of the store. It also runs while the card is off, but not while it shows
// a date that does not exist.
class ClockChip final : public BatteryMemory {
 public:
  static constexpr u32 BASE = 0xEB000000;

  ClockChip(Mpc8270& chip, Memories& memories);

  static void SetTime(Store& store, std::chrono::sys_seconds time);
  static std::optional<std::chrono::sys_seconds> TimeIn(const Store& store);

  Time next_tick() const { return second_.when(); }

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;

 private:
  std::optional<size_t> Decode(u32 offset, unsigned bytes) const;
  void Tick();

  Timer second_;
};

}  // namespace sim
