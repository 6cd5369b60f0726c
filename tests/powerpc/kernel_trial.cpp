// Tries what only the real processor has: vectors, the register switch, lazy floating point, doze and the
// translation reload. It prints a line for each trial, and ends in a deliberate fault.
#include <array>

#include "arch/bus.h"
#include "base/c_string.h"
#include "kernel/boot_environment.h"
#include "kernel/console.h"
#include "kernel/interrupts.h"
#include "kernel/io_map.h"
#include "kernel/memory.h"
#include "kernel/mutex.h"
#include "kernel/page_table.h"
#include "kernel/print.h"
#include "kernel/scheduler.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "tests/powerpc/emulated_machine.h"

namespace zmx {
namespace test {
namespace {

constexpr int PRIORITY = 20;

kthread trial_thread;
std::array<kthread, 2> workers;
semaphore constructed(1);
bool arguments_arrived;

// Runs the work in two threads of one priority, with the arguments 0 and 1. True when both return 1.
bool in_two_threads(ThreadEntry work) {
  for (uintptr_t i = 0; i < workers.size(); ++i) {
    if (workers[i].id == 0) kthread_init_record(&workers[i], "worker", 0x2000);
    kthread_start(&workers[i], PRIORITY + 1, work, reinterpret_cast<void*>(i));
  }
  for (kthread& worker : workers) kthread_join(&worker);
  return workers[0].exit_value == 1 && workers[1].exit_value == 1;
}

// Neither blocks, and each goes on only after the other has run.
int take_turns(void* me) {
  static void* volatile turn;
  for (int round = 0; round < 20; ++round) {
    while (turn != me) {
    }
    turn = reinterpret_cast<void*>(me == nullptr ? 1 : 0);
  }
  return 1;
}

// The sums stay in registers while the tick switches threads and, later, while this one sleeps.
int add_floats(void* me) {
  const double step = me == nullptr ? 0.5 : -1024.25;
  double sum = 0;
  u32 steps = 0;
  const u32 end = tb_now_ms32() + 30;
  for (; !is_past(end, tb_now_ms32()); ++steps) sum += step;
  for (int i = 0; i < 5; ++i, ++steps) {
    sleep_ms(1);
    sum += step;
  }
  return sum == step * steps;
}

int count_under_a_mutex(void* /*me*/) {
  static kthread_mutex mutex;
  static volatile u32 count;
  for (int i = 0; i < 10; ++i) {
    const MutexLock hold(mutex);
    const u32 before = count;
    count = before + 1;
    sleep_ms(1);
    if (count != before + 1) return 0;
  }
  return 1;
}

bool times_out() {
  semaphore never;
  const u64 start = tb_now_ms();
  const bool taken = procure_within_ms(&never, 50);
  const u64 elapsed = tb_now_ms() - start;
  return !taken && elapsed >= 50 && elapsed <= 52;
}

bool serves_an_interrupt() {
  constexpr int SOURCE = 17;
  static semaphore served;
  const InterruptHandler handler = [](void* /*unused*/) {
    if (kthread_current()->name == "IRQ1") sema_post(&served);
  };
  intr_enable(intr_attach(SOURCE, 12, handler, nullptr));
  request_interrupt(SOURCE);
  return procure_within_ms(&served, 50);
}

bool reloads_a_page() {
  constexpr u32 PAGES = 200;  // More than the translation buffer holds.
  const u32 memory = pmem_alloc_aligned(PAGES * PAGE_BYTES, PAGE_BYTES);
  const u32 mapped = io_map_uncached(memory, PAGES * PAGE_BYTES);
  for (u32 page = 0; page < PAGES; ++page) bus::write32(mapped + page * PAGE_BYTES, page);
  for (u32 page = 0; page < PAGES; ++page)
    if (bus::read32(mapped + page * PAGE_BYTES) != page || bus::read32(memory + page * PAGE_BYTES) != page)
      return false;
  return true;
}

// Other entries crowd the page out of its primary group; the fault then enters it in its secondary one.
bool restores_an_evicted_page() {
  const u32 memory = pmem_alloc_page();
  const u32 mapped = io_map_uncached(memory, PAGE_BYTES);
  bus::write32(memory, 42);
  const u32 hash = (1 ^ mapped / PAGE_BYTES) & 0xFFF;
  for (u32 other = 1; pte_lookup(mapped); ++other) {
    pte_insert(other << 12 | (~hash & 0xFFF), 0, 0);
    cpu::spin(other % 7);
  }
  return bus::read32(mapped) == 42;
}

struct Trial {
  const char* name;
  bool (*passes)();
};

constexpr Trial TRIALS[] = {
    {"constructors and arguments", [] { return arguments_arrived && sema_try_procure(&constructed); }},
    {"preemption by the tick", [] { return in_two_threads(take_turns); }},
    {"floating point across switches", [] { return in_two_threads(add_floats); }},
    {"a mutex", [] { return in_two_threads(count_under_a_mutex); }},
    {"a time-out while dozing", times_out},
    {"an interrupt thread", serves_an_interrupt},
    {"a page through the software reload", reloads_a_page},
    {"an evicted page", restores_an_evicted_page},
};

int run_trials(void* /*unused*/) {
  for (const Trial& trial : TRIALS) printf("%s: %s\n", trial.passes() ? "passed" : "FAILED", trial.name);
  return static_cast<int>(bus::read32(0x30000000));
}

}  // namespace
}  // namespace test

void board_start(int argc, const char* const* argv) {
  test::arguments_arrived = argc == 1 && strcmp(argv[0], "trial") == 0 && bootenv_find("PROD") != nullptr;
  cninit(CONSOLE_POLLED, 0);
  rtx_init(test::TIME_BASE_HZ, test::MEMORY_SIZE);
  kthread_create_initial(&test::trial_thread, "trial", test::PRIORITY, test::run_trials, nullptr);
  rtx_start();
}

}  // namespace zmx
