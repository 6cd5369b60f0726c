// The bytes on their way between the console and a remote client. The console calls from any context, panics
// included, so everything here is guarded by masking interrupts and nothing waits.
#pragma once

#include "base/ring.h"
#include "kernel/semaphore.h"

namespace zmx {

class ConsoleMirror {
 public:
  static constexpr size_t CAPACITY = 256;  // In each direction. What finds no room is dropped.

  // While it is stopped it takes nothing, and holds nothing but the keys that a stop left for the console.
  // A start drops those: they were not the new client's.
  enum class Keys { DROP, LEAVE };
  void Start();
  void Stop(Keys keys = Keys::DROP);

  // The console's side.
  void Print(char byte);
  bool HasKey() const;
  int TakeKey();  // 0 when there is none.

  // The client's side.
  void Type(std::span<const u8> keys);
  size_t TakeOutput(std::span<u8> buffer);
  semaphore* output_event() { return &output_event_; }  // Posted when output begins to wait.

 private:
  bool active_ = false;
  Ring<u8, CAPACITY> input_;
  Ring<u8, CAPACITY> output_;
  semaphore output_event_;
};

}  // namespace zmx
