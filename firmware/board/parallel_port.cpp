/*
 * Changes chosen pins in shared port registers by reading, altering and writing back. Each change
 * runs in a critical section, or a driver that interrupted it would have its own change
 * overwritten.
 */
#include "board/parallel_port.h"

#include "kernel/critical_section.h"

namespace zmx {
namespace {

constexpr Register<u32> PDIR{0x00};  // 1: output.
constexpr Register<u32> PPAR{0x04};  // 1: dedicated function.
constexpr Register<u32> PSOR{0x08};  // 1: its second one.
constexpr Register<u32> PODR{0x0C};  // 1: open drain.
constexpr Register<u32> PDAT{0x10};

}  // namespace

void ParallelPort::MakeInputs(u32 pins) const {
  const CriticalSection critical;
  registers_.ClearBits(PPAR, pins);
  registers_.ClearBits(PDIR, pins);
}

void ParallelPort::MakeOutputs(u32 pins) const {
  const CriticalSection critical;
  registers_.ClearBits(PPAR, pins);
  registers_.ClearBits(PODR, pins);
  // Last, so the pins start to drive only once they are general-purpose and push-pull.
  registers_.SetBits(PDIR, pins);
}

void ParallelPort::Dedicate(u32 pins, Direction direction, Option option) const {
  const CriticalSection critical;
  // Chosen before PPAR hands the pins over, so they do not pass through the other function.
  registers_.Modify(PSOR, pins, option == Option::SECOND ? pins : 0);
  registers_.SetBits(PPAR, pins);
  registers_.Modify(PDIR, pins, direction == Direction::OUT ? pins : 0);
}

u32 ParallelPort::Read() const { return registers_.Read(PDAT); }

void ParallelPort::Write(u32 pins, u32 levels) const {
  const CriticalSection critical;
  registers_.Modify(PDAT, pins, levels);
}

void ParallelPort::Pulse(u32 pins) const {
  const CriticalSection critical;
  // Both writes come from this one reading, so the other pins keep their levels. A pin that was
  // already high just goes low.
  const u32 levels = registers_.Read(PDAT);
  registers_.Write(PDAT, levels | pins);
  registers_.Write(PDAT, levels & ~pins);
}

}  // namespace zmx
