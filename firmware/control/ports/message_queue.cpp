#include "control/ports/message_queue.h"

#include <utility>

#include "kernel/critical_section.h"

namespace zmx {

void start_port_thread(kthread& thread, const char* prefix, PORT_ID port, ThreadEntry entry, void* argument) {
  decltype(kthread::name) name;
  name.Format("%s%s", prefix, port_name(port));
  kthread_create(&thread, name.c_str(), PORT_THREAD_PRIORITY, entry, argument, PORT_THREAD_STACK_SIZE);
}

void MessageQueue::Put(PacketBuffer& message) {
  {
    const MutexLock hold(mutex_);
    messages_.AddTail(&message);
  }
  sema_post(&available_);
}

PacketBuffer& MessageQueue::Take(const char* reason) {
  procure(&available_, reason);
  const MutexLock hold(mutex_);
  return *messages_.RemoveHead();
}

PacketBuffer* MessageQueue::TryTake() {
  if (!sema_try_procure(&available_)) return nullptr;
  const MutexLock hold(mutex_);
  return messages_.RemoveHead();
}

void OutputPath::Init() {
  for (size_t i = 0; i < BUFFERS; ++i) {
    PacketBuffer* buffer = zmx_m_allocm();
    ZMX_ASSERT(buffer != nullptr);
    free_.Put(*buffer);
  }
}

semaphore* ProgressSignal::Watch() {
  const CriticalSection critical;
  watched_ = true;
  return &event_;
}

// A post that raced with the end of the wait is taken back. One that comes later still ends the next wait
// early, and its thread only looks once more.
void ProgressSignal::Stop() {
  const CriticalSection critical;
  watched_ = false;
  sema_try_procure(&event_);
}

void ProgressSignal::Tell() {
  {
    const CriticalSection critical;
    if (!std::exchange(watched_, false)) return;
  }
  sema_post(&event_);
}

}  // namespace zmx
