// Pools of small kernel records that grow a page at a time and never shrink. A pool takes its own mutex,
// unless it is marked unlocked: then its owner does the locking.
#pragma once

#include "kernel/mutex.h"

namespace zmx {

inline constexpr u32 MMAN_POOL_UNLOCKED = 1;

struct mman_pool {
  struct FreeRecord {
    FreeRecord* next;
  };

  FreeRecord* free = nullptr;
  u32 record_size = 0;
  u32 flags = 0;
  kthread_mutex mutex;
};

void mman_pool_init(mman_pool* pool, u32 record_size, u32 flags);
void mman_pool_add_page(mman_pool* pool, u32 page, u32 page_size);
void* mman_pool_alloc(mman_pool* pool);  // Running out of pages is a panic.
void mman_pool_free(mman_pool* pool, void* record);

// Granules: zeroed records of 32 bytes, for threads only.
inline constexpr u32 GRANULE_SIZE = 32;
void atomic_init();
void* atomic_alloc_granule();
void atomic_free_granule(void* granule);

}  // namespace zmx
