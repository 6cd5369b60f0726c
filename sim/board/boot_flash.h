// The boot flash: two 16-bit parts with the Intel command set, side by side on the 32-bit bus. Programming
// only clears bits, blocks come up locked, and after any command reads give the status until told otherwise.
#pragma once

#include <functional>
#include <optional>

#include "sim/board/mpc8270.h"
#include "sim/engine/store.h"

namespace sim {

class BootFlash final : public Device {
 public:
  enum class Family { P3X, C3 };

  struct Parts {
    Family family = Family::P3X;
    u16 maker = 0x0089;
    u16 device = 0x8820;
    bool swapped_lanes = false;   // The parts' low data lines are on the high byte of their half of the bus.
    bool queries_differ = false;  // The two parts disagree in their CFI answers.
  };
  static constexpr Parts c3_parts() { return {.family = Family::C3, .device = 0x88CD}; }

  enum class Fault {
    POWER_CUT,   // The operation is applied in part.
    ERROR,       // Likewise, and one of the two parts reports it.
    NEVER_READY  // Until a reset.
  };

  // `contents` is also the size of the pair.
  BootFlash(Mpc8270& chip, const Store& contents, std::function<void()> cut_power);

  // Puts it at the start of its window, which is smaller on early boards.
  void Place(bool early_board);

  // While the board is off, or before the driver looks.
  void Fit(Parts parts) { parts_ = parts; }

  // Faults. An operation is one program or one erase; `skipped` of them pass before `count` go wrong.
  static constexpr unsigned FOR_GOOD = ~0u;
  void Inject(Fault fault, unsigned skipped = 0, unsigned count = 1);
  void Heal() { faults_left_ = 0; }

  unsigned operations() const { return operations_; }
  unsigned erases() const { return erases_; }
  bool IsLocked(u32 offset) const { return locks_[BlockStart(offset) / LOCK_GRANULE] != Lock::OPEN; }

  u32 Read(u32 offset, unsigned bytes) override;
  void Write(u32 offset, unsigned bytes, u32 value) override;
  void Reset() override;

 private:
  static constexpr u32 LOCK_GRANULE = 0x4000;  // The smallest block of either family.

  enum class Lock : u8 { OPEN, LOCKED, DOWN };
  enum class Output { ARRAY, STATUS, IDENTIFIER, QUERY };
  enum class Expect { COMMAND, WORD, ERASE_CONFIRM, LOCK_KIND, BUFFER_COUNT, BUFFER_WORD, BUFFER_CONFIRM };

  struct Word {
    u32 offset;
    u32 value;
  };

  u32 BlockSize(u32 offset) const;
  u32 BlockStart(u32 offset) const { return offset - offset % BlockSize(offset); }

  // Between the bus and the parts' own data lines.
  u32 OnBus(u16 first, u16 second) const;
  std::optional<u16> SeenByBoth(u32 value) const;

  u32 Answer(u32 offset) const;
  void TakeCommand(u32 offset, u8 command);
  void TakeBufferCount(std::optional<u16> count);
  void TakeBufferWord(u32 offset, u32 value);
  void ChangeLock(u32 offset, u8 kind);
  void RefuseSequence();

  // Starts an operation. `change` gets the share of its bits, in 256ths, that take effect.
  template <typename Change>
  void Operate(u32 offset, u8 error_bit, Time duration, Change change);
  void Program();
  void Erase(u32 offset);
  u8 SomeBits(unsigned share);

  Mpc8270& chip_;
  Engine& engine_;
  const Store& contents_;
  std::function<void()> cut_power_;
  Parts parts_;
  std::optional<u32> base_;

  std::vector<Lock> locks_;
  Output output_ = Output::ARRAY;
  Expect expect_ = Expect::COMMAND;
  std::array<u8, 2> errors_{};  // The sticky status bits of each part.
  Time ready_at_{};
  u32 buffer_start_ = 0;
  size_t words_expected_ = 0;
  std::vector<Word> words_;

  Fault fault_ = Fault::ERROR;
  unsigned operations_before_fault_ = 0;
  unsigned faults_left_ = 0;
  unsigned operations_ = 0;
  unsigned erases_ = 0;
};

}  // namespace sim
