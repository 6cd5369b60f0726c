/*
 * Hands command blocks to registered transports and lets a thread wait for their completion,
 * through two flags and a semaphore in each block. A waiter submits, arms and then waits, in that
 * order; `ioxpt_init` must run before the gate is used.
 */
#include "storage/ata/ioxpt.h"

namespace zmx {
namespace {

kthread_mutex registry_mutex;
std::array<Transport*, MAX_TRANSPORTS> transports;
semaphore gate;

Transport* transport_at(size_t index) {
  const MutexLock hold(registry_mutex);
  return index < MAX_TRANSPORTS ? transports[index] : nullptr;
}

}  // namespace

void ioxpt_init() { sema_init(&gate, 1); }

int ioxpt_register(Transport* transport) {
  const MutexLock hold(registry_mutex);
  for (size_t index = 0; index < MAX_TRANSPORTS; ++index) {
    if (transports[index] != nullptr) continue;
    transports[index] = transport;
    return static_cast<int>(index);
  }
  return -1;
}

int ioxpt_submit(scb* block) {
  // Cleared before `Start`, which may complete the block before it returns.
  block->awaited = false;
  block->completed = false;
  Transport* transport = transport_at(block->transport);
  return transport ? transport->Start(block) : -1;
}

void ioxpt_arm_wait(scb* block) {
  sema_init(&block->done, 0);
  const MutexLock hold(block->lock);
  block->awaited = true;
  // A completer that came first saw `awaited` unset and posted nothing, so its post is made here.
  // Either way one completion gives one post.
  if (block->completed) sema_post(&block->done);
}

int ioxpt_wait(scb* block) {
  // Taking the lock again after the wait keeps the block alive until its completer has let go of it.
  const MutexLock hold(block->lock);
  if (block->awaited && !block->completed) {
    const MutexUnlock let_go(block->lock);
    procure(&block->done);
  }
  return block->completed ? 0 : -1;
}

void ioxpt_complete(scb* block) {
  const MutexLock hold(block->lock);
  block->completed = true;
  if (block->awaited) sema_post(&block->done);
}

void ioxpt_wait_any() { procure(&gate); }
void ioxpt_signal_any() { sema_post(&gate); }

}  // namespace zmx
