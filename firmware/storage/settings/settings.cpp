/*
 * Stores and reads touch only the cache in RAM, and the journal moves changed records into the
 * flash later. nv_store marks an entry dirty and posts a semaphore; the preset thread waits until
 * the first entry is due, and write_back then hands dirty entries to the journal one by one.
 * nv_flush runs the same loop in its caller's thread. nv_init comes before the other store calls,
 * since it fills the cache and starts the thread.
 */
#include "storage/settings/settings.h"

#include <algorithm>

#include "base/c_string.h"
#include "kernel/mutex.h"
#include "kernel/print.h"
#include "kernel/time_base.h"
#include "kernel/timeout.h"
#include "storage/flash/bffs.h"
#include "storage/settings/journal.h"

namespace zmx {
namespace {

constexpr int PRESET_PRIORITY = 26;
// A failed entry is still due, so without this pause the preset thread would retry it in a tight
// loop.
constexpr u32 RETRY_DELAY_MS = 1000;
constexpr char WAIT_REASON[] = "p1:nv";

// A store of small blocks lies among the flash's small blocks, just above the boot area.
constexpr u32 LARGEST_SMALL_BLOCK = 0x8000;
constexpr u32 LOW_AREA_START = 0x10000;

kthread_mutex store_mutex;  // Taken before the boot flash's.
semaphore record_stored;
kthread preset_thread;
SettingsCache store_cache;
SettingsJournal journal(store_cache);
std::array<u8, NV_BLOCK_SIZE> cache_memory;
// The outcome of the last write, kept under the mutex, so that a run of failures prints one
// message.
bool flash_is_failing;

// A block of 0x40000 is above 0x8000, so the two blocks then start 0x80000 below the end of the
// flash.
u32 area_start(u32 block_size) {
  return block_size > LARGEST_SMALL_BLOCK ? flash_size() - 2 * block_size : LOW_AREA_START;
}

u32 ms_until_due(const nv_t& entry) {
  const u32 now = tb_now_ms32();
  return is_past(now, entry.due_ms()) ? entry.due_ms() - now : 0;
}

enum class Write { DUE, ALL };

// The mutex is taken for one record at a time, so a reader waits for no more than that.
bool write_back(Write which) {
  for (;;) {
    const MutexLock hold(store_mutex);
    nv_t* entry = store_cache.FirstDue();
    if (entry == nullptr || (which == Write::DUE && ms_until_due(*entry) > 0)) return true;

    const bool was_failing = flash_is_failing;
    flash_is_failing = !journal.WriteBack(*entry);
    if (flash_is_failing && !was_failing) puts("ERROR: unable to write the settings to the flash");
    // The entry stays dirty and would be picked again at once, so the loop must end here.
    if (flash_is_failing) return false;
  }
}

std::optional<u32> ms_until_next_write() {
  const MutexLock hold(store_mutex);
  const nv_t* entry = store_cache.FirstDue();
  return entry ? std::optional(ms_until_due(*entry)) : std::nullopt;
}

[[noreturn]] int preset_main(void* /*unused*/) {
  for (;;) {
    // A store that comes after the wait was worked out still counts in the semaphore, so the
    // procure returns and the wait is worked out anew.
    if (const auto wait_ms = ms_until_next_write()) {
      procure_within_ms(&record_stored, *wait_ms, WAIT_REASON);
    } else {
      procure(&record_stored, WAIT_REASON);
    }
    if (!write_back(Write::DUE)) sleep_ms(RETRY_DELAY_MS);
  }
}

}  // namespace

void nv_init(int priority, std::span<u8> cache, u32 block_size, u32 area_offset) {
  const MutexLock hold(store_mutex);
  ZMX_ASSERT(cache.size() >= block_size);
  store_cache.Init(cache.first(block_size));
  journal.Load(area_offset != 0 ? area_offset : area_start(block_size), block_size);
  // The thread's first step takes the mutex held here, so it cannot see a half-loaded cache.
  kthread_create_default_stack(&preset_thread, "preset", priority, preset_main, nullptr);
}

void settings_init() { nv_init(PRESET_PRIORITY, cache_memory, NV_BLOCK_SIZE, 0); }

int nv_store(u16 id, const void* data, size_t size, u32 delay_ms, u32 latest_ms) {
  ZMX_ASSERT(size < (1 << 16));
  if (id == 0) return -1;

  const MutexLock hold(store_mutex);
  nv_t* entry = store_cache.Allocate(id, static_cast<u16>(size));
  if (entry == nullptr) return -1;
  // An erase comes with a null pointer and size 0, so nothing is copied; nv_recall takes the empty
  // entry for a missing record.
  if (size > 0) memcpy(store_cache.DataOf(*entry).data(), data, size);
  store_cache.MarkDirty(*entry, tb_now_ms32(), delay_ms, latest_ms);
  sema_post(&record_stored);
  return 0;
}

int nv_recall(u16 id, void* buffer, size_t length) {
  const MutexLock hold(store_mutex);
  const nv_t* entry = id != 0 ? store_cache.Find(id) : nullptr;
  if (entry == nullptr || entry->size == 0) return -1;
  const size_t count = std::min<size_t>(entry->size, length);
  memcpy(buffer, store_cache.DataOf(*entry).data(), count);
  return static_cast<int>(count);
}

bool nv_flush() { return write_back(Write::ALL); }

int nv_flash_erase_all() {
  const int file = bf_open(BF_WHOLE_FLASH);
  int result = 0;
  for (int block = 0; block < 2; ++block) {
    printf("---> Erasing nv flash block %d\n", block);
    bf_seek(file, area_start(NV_BLOCK_SIZE) + block * NV_BLOCK_SIZE);
    // A failure in block 0 does not keep block 1 from being erased, but the result stays -1.
    if (bf_erase(file, NV_BLOCK_SIZE) == static_cast<int>(NV_BLOCK_SIZE)) continue;
    printf("bf erased failed for block %d\n", block);
    result = -1;
  }
  bf_close(file);
  return result;
}

void nv_dump_state() {
  const MutexLock hold(store_mutex);
  journal.PrintState();
}

void nv_dump_cache_contents(bool hex) {
  const MutexLock hold(store_mutex);
  puts("nv_dump_cache_contents");
  if (hex) store_cache.PrintData();
}

}  // namespace zmx
