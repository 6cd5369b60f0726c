// The bytes on their way between the console and a remote client. The console calls from any context, panics
// included, so everything here is guarded by masking interrupts and nothing waits.
#pragma once

#include "base/ring.h"
#include "kernel/semaphore.h"

namespace zmx {

class ConsoleMirror {
 public:
  static constexpr size_t CAPACITY = 256;  // In each direction. What finds no room is dropped.

  // While it is stopped it takes nothing, and holds nothing but the keys that a stop left for the console
  // and a hand-over that the console has not read yet. A start drops those keys, as they were not the new
  // client's, and hands the console over: what it holds of a line was not typed by the new client either.
  enum class Keys { DROP, LEAVE };
  void Start();
  void Stop(Keys keys = Keys::DROP);

  // The console's side. A hand-over comes before any key.
  void Print(char byte);
  bool HasKey() const;
  int TakeKey();  // A byte, CONSOLE_HANDED_OVER, or 0 when there is none.

  // The client's side.
  void Type(std::span<const u8> keys);
  size_t TakeOutput(std::span<u8> buffer);
  semaphore* output_event() { return &output_event_; }  // Posted when output begins to wait.

 private:
  bool active_ = false;
  bool handed_over_ = false;  // Not yet told to the console.
  Ring<u8, CAPACITY> input_;
  Ring<u8, CAPACITY> output_;
  semaphore output_event_;
};

}  // namespace zmx
