#include "control/ports/packet_pool.h"

#include <algorithm>

#include "base/fixed_pool.h"
#include "kernel/mutex.h"
#include "kernel/print.h"
#include "kernel/semaphore.h"
#include "kernel/trace.h"

namespace zmx {
namespace {

kthread_mutex pool_lock;
constinit FixedPool<PacketBuffer, PACKET_POOL_BUFFERS> pool;
semaphore freed;  // Posted once for each waiter when a buffer comes back.
int waiters = 0;  // Under the lock.

PacketBuffer* allocate() {
  PacketBuffer* buffer = pool.Allocate();
  if (buffer != nullptr) buffer->em_len = 0;
  return buffer;
}

}  // namespace

void PacketBuffer::Fill(const MessageHeader& from, std::span<const u8> payload) {
  ZMX_ASSERT(payload.size() <= em_data.size());
  header = from;
  em_len = static_cast<u32>(payload.size());
  std::ranges::copy(payload, em_data.begin());
}

void zmx_m_init() { kthread_mutex_init(&pool_lock); }

// The lock is a leaf: nothing is called out to while it is held, the console least of all.
PacketBuffer* zmx_m_allocm() {
  PacketBuffer* buffer = nullptr;
  {
    const MutexLock hold(pool_lock);
    buffer = allocate();
  }
  if (buffer == nullptr) trace_printf(TRACE_OUT_OF_BUFFERS, "zmx_m_allocm: failed\n");
  return buffer;
}

PacketBuffer& zmx_m_allocm_waiting() {
  for (;;) {
    {
      const MutexLock hold(pool_lock);
      if (PacketBuffer* buffer = allocate()) return *buffer;
      ++waiters;
    }
    procure(&freed);
  }
}

void zmx_m_freem(PacketBuffer* buffer) {
  bool wake = false;
  {
    const MutexLock hold(pool_lock);
    pool.Free(buffer);
    wake = waiters > 0;
    if (wake) --waiters;
  }
  if (wake) sema_post(&freed);
}

size_t zmx_m_in_use() { return pool.in_use(); }

void zmx_m_stats() {
  printf("total number of buffers: %d\n", static_cast<int>(PACKET_POOL_BUFFERS));
  printf("         buffers in use: %d\n", static_cast<int>(zmx_m_in_use()));
  printf("            buffer size: %d\n", static_cast<int>(PACKET_DATA_SIZE));
}

// Each line is taken under the lock and printed after it.
void zmx_m_dump_in_use() {
  for (size_t i = 0; i < pool.capacity(); ++i) {
    u32 length = 0;
    {
      const MutexLock hold(pool_lock);
      if (!pool.IsLent(i)) continue;
      length = pool[i].em_len;
    }
    const PacketBuffer& buffer = pool[i];
    printf("m: 0x%08x m->em_data: 0x%08x m->em_len: %d\n", shown_address(&buffer),
           shown_address(buffer.em_data.data()), length);
  }
}

}  // namespace zmx
