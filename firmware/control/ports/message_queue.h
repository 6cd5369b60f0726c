// The queues between a control port's threads. Each has its own mutex, which is never held while a message
// is worked on.
#pragma once

#include "control/ports/packet_pool.h"
#include "kernel/mutex.h"
#include "kernel/semaphore.h"

namespace zmx {

inline constexpr int PORT_THREAD_PRIORITY = 18;
inline constexpr u32 PORT_THREAD_STACK_SIZE = 0x8000;

// Creates a thread of a control port. Its name is the prefix and the port's name.
void start_port_thread(kthread& thread, const char* prefix, PORT_ID port, ThreadEntry entry, void* argument);

class MessageQueue : Pinned {
 public:
  void Put(PacketBuffer& message);
  PacketBuffer& Take(const char* reason);  // Waits for one.
  PacketBuffer* TryTake();                 // Null when there is none.

  size_t size() const { return static_cast<size_t>(messages_.GetCount()); }

 private:
  kthread_mutex mutex_;
  semaphore available_;
  TIntrusiveList<PacketBuffer> messages_;
};

// The way out of a port. It owns two buffers, so whoever sends is paced by the port and by nothing else.
class OutputPath : Pinned {
 public:
  static constexpr size_t BUFFERS = 2;

  void Init();

  // For those who send.
  PacketBuffer& Allocate() { return free_.Take("procure"); }
  PacketBuffer* TryAllocate() { return free_.TryTake(); }
  void Enqueue(PacketBuffer& message) { queued_.Put(message); }

  // For the port's output thread.
  PacketBuffer& Next() { return queued_.Take("procure_one"); }
  void Recycle(PacketBuffer& message) { free_.Put(message); }

  bool idle() const { return free_.size() == BUFFERS; }

 private:
  MessageQueue free_;
  MessageQueue queued_;
};

// Tells one waiting thread that a port has got on with its work. It is posted only while that thread
// watches, so that it never counts up; after each post the thread looks again at what it waits for.
class ProgressSignal : Pinned {
 public:
  // Before looking: the semaphore to wait on if the work is not yet done. `Stop` follows every `Watch`.
  semaphore* Watch();
  void Stop();

  // From any thread, when a message is done with.
  void Tell();

 private:
  bool watched_ = false;  // With interrupts off.
  semaphore event_;
};

}  // namespace zmx
