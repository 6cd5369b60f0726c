/*
 * Turns device requests into running threads. The dispatcher picks the most urgent pending source,
 * marks it in service and starts its thread; the thread's body calls the handler and then opens
 * the source again. The hardware mask is computed from three things: the sources attached below
 * the current level, those enabled and those in service. Whoever changes one of them calls
 * `update_mask` afterwards, with interrupts off.
 */
#include "kernel/interrupts.h"

#include <algorithm>
#include <array>
#include <bit>

#include "arch/exceptions.h"
#include "arch/mpc8270.h"
#include "base/assert.h"
#include "kernel/critical_section.h"
#include "kernel/thread.h"

namespace zmx {
namespace {

constexpr Register<u32> SIPNR_H{0x10C08};
constexpr Register<u32> SIPNR_L{0x10C0C};
constexpr Register<u32> SIMR_H{0x10C1C};
constexpr Register<u32> SIMR_L{0x10C20};

// clang-format off
constexpr std::array<const char*, INTR_SOURCE_COUNT> SOURCE_NAMES = {
    "PC0", "PC1", "PC2", "PC3", "PC4", "PC5", "PC6", "PC7",
    "PC8", "PC9", "PC10", "PC11", "PC12", "PC13", "PC14", "PC15",
    "IRQ0", "IRQ1", "IRQ2", "IRQ3", "IRQ4", "IRQ5", "IRQ6", "IRQ7",
    "reserved-0", "reserved-1", "reserved-2", "reserved-3", "reserved-4", "TMCNT", "PIT", "reserved-5",
    "FCC1", "FCC2", "FCC3", "reserved-6", "MCC1", "MCC2", "reserved-7", "reserved-8",
    "SCC1", "SCC2", "SCC3", "SCC4", "reserved-9", "reserved-10", "reserved-11", "reserved-12",
    "IC2", "SPI", "RTT", "SMC1", "SMC2", "IDMA1", "IDMA2", "IDMA3",
    "IDMA4", "SDMA", "reserved-13", "Timer1", "Timer2", "Timer3", "Timer4", "reserved-14"};
// clang-format on

// One bit for each source, source 0 the most significant, as in the unit's register pairs.
using SourceSet = u64;
// Source 16 gives bit 47, which is bit 15 of the high register. Counting leading zeros turns a bit
// back into its source number, as `intr_dispatch` does.
constexpr SourceSet only(int source) { return SourceSet{1} << (INTR_SOURCE_COUNT - 1 - source); }

struct Source {
  int number = 0;
  int level = 0;
  InterruptHandler handler = nullptr;
  void* argument = nullptr;
  kthread thread;
};

std::array<Source, INTR_SOURCE_COUNT> sources;
std::array<SourceSet, INTR_LEVEL_COUNT> attached_at_level;
// Entry 0 stays empty and the last entry holds every attached source. As the current level starts
// at 0, nothing is open until the scheduler sets a level.
std::array<SourceSet, INTR_LEVEL_COUNT + 1> open_at_level;  // Those attached below it.
SourceSet enabled;
SourceSet in_service;
// The last value written to the mask registers, kept so that an unchanged mask costs no device
// access.
SourceSet hardware_mask;
int current_level;

void siu_set_interrupt_mask(SourceSet mask) {
  hardware_mask = mask;
  internal_registers.Write(SIMR_L, static_cast<u32>(mask));
  internal_registers.Write(SIMR_H, static_cast<u32>(mask >> 32));
}

SourceSet siu_read_interrupt_pending() {
  const u32 low = internal_registers.Read(SIPNR_L);
  return SourceSet{internal_registers.Read(SIPNR_H)} << 32 | low;
}

// Most switches are between threads below every interrupt level, and change nothing.
void update_mask() {
  const SourceSet mask = open_at_level[current_level] & enabled & ~in_service;
  if (mask != hardware_mask) siu_set_interrupt_mask(mask);
}

void update_levels() {
  // A source attached at level 3 appears in entries 4 to 16: a thread of priority 3 keeps it out,
  // one of priority 4 lets it in.
  for (int level = 0; level < INTR_LEVEL_COUNT; ++level)
    open_at_level[level + 1] = open_at_level[level] | attached_at_level[level];
  update_mask();
}

int intr_thread_body(void* record) {
  const Source& source = *static_cast<Source*>(record);
  source.handler(source.argument);
  // They stay off until the thread has ended, for the next request restarts it on this stack.
  cpu::interrupts_disable();
  // Cleared only after the handler has returned, so a handler that blocks keeps its source masked
  // even while less urgent threads run.
  in_service &= ~only(source.number);
  update_mask();
  return 0;
}

}  // namespace

void intr_init() { siu_set_interrupt_mask(0); }

int intr_attach(int source, int level, InterruptHandler handler, void* argument) {
  ZMX_ASSERT(source >= 0 && source < INTR_SOURCE_COUNT && level >= 0 && level < INTR_LEVEL_COUNT);
  Source& record = sources[source];
  if (record.thread.id == 0) kthread_init_record(&record.thread, SOURCE_NAMES[source]);

  const CriticalSection critical;
  // Takes the source out of its former level, or it would stay in two sets after being attached
  // again. On the first attachment this clears a bit that is not set.
  attached_at_level[record.level] &= ~only(source);
  record.number = source;
  record.level = level;
  record.handler = handler;
  record.argument = argument;
  attached_at_level[level] |= only(source);
  update_levels();
  return source;
}

void intr_detach(int handle) {
  const CriticalSection critical;
  attached_at_level[sources[handle].level] &= ~only(handle);
  update_levels();
}

void intr_enable(int handle) {
  const CriticalSection critical;
  enabled |= only(handle);
  update_mask();
}

void intr_disable(int handle) {
  const CriticalSection critical;
  enabled &= ~only(handle);
  update_mask();
}

void intr_set_level(int level) {
  // Priorities from 16 up are below every interrupt level and share the last entry: a thread of
  // priority 20 has all attached sources open.
  current_level = std::min(level, INTR_LEVEL_COUNT);
  update_mask();
}

void intr_dispatch(ExceptionFrame& frame) {
  frame.srr1 &= ~MSR_FP;
  // Pending requests are filtered again by the software state, and the loop stops short of the
  // current level, so a source that should be masked starts no thread.
  const SourceSet pending = siu_read_interrupt_pending() & enabled & ~in_service;
  for (int level = 0; level < current_level; ++level) {
    const SourceSet at_level = pending & attached_at_level[level];
    if (at_level == 0) continue;
    // With sources 32 and 40 pending at one level, 32 is taken; 40 stays pending and is taken
    // later.
    Source& source = sources[std::countl_zero(at_level)];
    in_service |= only(source.number);
    // Masks the source before its thread starts, because the device goes on requesting until the
    // handler has served it.
    update_mask();
    kthread_start(&source.thread, level, intr_thread_body, &source);
    return;
  }
}

}  // namespace zmx
