#include "manage/telnet/console_mirror.h"

#include <utility>

#include "kernel/console.h"
#include "kernel/critical_section.h"

namespace zmx {

void ConsoleMirror::Start() {
  const CriticalSection masked;
  active_ = true;
  handed_over_ = true;
  input_.Clear();
}

void ConsoleMirror::Stop(Keys keys) {
  const CriticalSection masked;
  if (!active_) return;
  active_ = false;
  if (keys == Keys::DROP) input_.Clear();
  output_.Clear();
}

void ConsoleMirror::Print(char byte) {
  const CriticalSection masked;
  if (!active_) return;
  if (output_.empty()) sema_post(&output_event_, Reschedule::LATER);
  output_.Push(static_cast<u8>(byte));
}

bool ConsoleMirror::HasKey() const {
  const CriticalSection masked;
  return handed_over_ || !input_.empty();
}

int ConsoleMirror::TakeKey() {
  const CriticalSection masked;
  if (std::exchange(handed_over_, false)) return CONSOLE_HANDED_OVER;
  return input_.Pop().value_or(0);
}

void ConsoleMirror::Type(std::span<const u8> keys) {
  const CriticalSection masked;
  if (active_) input_.Write(keys);
}

size_t ConsoleMirror::TakeOutput(std::span<u8> buffer) {
  const CriticalSection masked;
  return output_.Read(buffer);
}

}  // namespace zmx
