#include "kernel/record_pool.h"

#include <new>

#include "arch/bus.h"
#include "base/assert.h"
#include "base/c_string.h"
#include "kernel/memory.h"

namespace zmx {
namespace {

mman_pool granules;

class PoolLock : Pinned {
 public:
  explicit PoolLock(mman_pool* pool) : mutex_((pool->flags & MMAN_POOL_UNLOCKED) ? nullptr : &pool->mutex) {
    if (mutex_ != nullptr) kthread_obtain_internal(mutex_);
  }
  ~PoolLock() {
    if (mutex_ != nullptr) kthread_release(mutex_);
  }

 private:
  kthread_mutex* mutex_;
};

void push(mman_pool* pool, void* record) { pool->free = new (record) mman_pool::FreeRecord{pool->free}; }

// Null when memory has run out.
void* try_alloc(mman_pool* pool) {
  const PoolLock hold(pool);
  if (pool->free == nullptr) {
    const u32 page = pmem_alloc_page();
    if (page == 0) return nullptr;
    mman_pool_add_page(pool, page, PAGE_BYTES);
  }
  mman_pool::FreeRecord* const record = pool->free;
  pool->free = record->next;
  return record;
}

}  // namespace

void mman_pool_init(mman_pool* pool, u32 record_size, u32 flags) {
  pool->free = nullptr;
  pool->record_size = static_cast<u32>(round_up(record_size, bus::CACHE_LINE_SIZE));
  pool->flags = flags;
}

void mman_pool_add_page(mman_pool* pool, u32 page, u32 page_size) {
  for (u32 index = page_size / pool->record_size; index-- > 0;)
    push(pool, bus::to_pointer(page + index * pool->record_size));
}

void* mman_pool_alloc(mman_pool* pool) {
  void* const record = try_alloc(pool);
  if (record == nullptr) panic("mman_pool_alloc: out of pages\n");
  return record;
}

void mman_pool_free(mman_pool* pool, void* record) {
  const PoolLock hold(pool);
  push(pool, record);
}

void atomic_init() { mman_pool_init(&granules, GRANULE_SIZE, 0); }

void* atomic_alloc_granule() {
  void* const g = try_alloc(&granules);
  ZMX_ASSERT(g != nullptr);
  return memset(g, 0, GRANULE_SIZE);
}

void atomic_free_granule(void* granule) { mman_pool_free(&granules, granule); }

}  // namespace zmx
