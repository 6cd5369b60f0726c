/*
 * Carries bytes between two ends in memory. `write` runs `Accept` on the peer, which fills the
 * peer's ring under the peer's lock; `read` empties this end's own. Each side checks the other's
 * threshold after moving bytes, so a sleeping reader or writer is woken.
 */
#include "board/serial/soft_pipe_uart.h"

#include "base/assert.h"

namespace zmx {

semaphore* SoftPipeUart::read_begin(size_t count) {
  const MutexLock hold(lock_);
  const size_t buf_data_level = data_wanted_.level();
  // A threshold holds one level, so a second waiter would overwrite the first.
  ZMX_ASSERT(buf_data_level == 0);
  data_wanted_.Arm(count, received_.size());
  return data_wanted_.event();
}

void SoftPipeUart::read_cancel() {
  const MutexLock hold(lock_);
  data_wanted_.Cancel();
}

size_t SoftPipeUart::rx_ready() {
  const MutexLock hold(lock_);
  return received_.size();
}

size_t SoftPipeUart::read(std::span<u8> bytes, Block block) {
  const MutexLock only_reader(one_reader_);
  const MutexLock hold(lock_);
  for (std::span<u8> rest = bytes;;) {
    rest = rest.subspan(received_.Read(rest));
    room_wanted_.Check(received_.room());
    if (rest.empty() || block == Block::NO) return bytes.size() - rest.size();
    // Capped because the ring never holds more: a read of 3000 bytes from an empty ring waits for
    // 1024, 1024 and 952.
    data_wanted_.Await(std::min(rest.size(), CAPACITY), lock_);
  }
}

size_t SoftPipeUart::write(std::span<const u8> bytes, Block block) {
  const MutexLock only_writer(one_writer_);
  return peer_->Accept(bytes, block);
}

size_t SoftPipeUart::Accept(std::span<const u8> bytes, Block block) {
  const MutexLock hold(lock_);
  for (std::span<const u8> rest = bytes;;) {
    rest = rest.subspan(received_.Write(rest));
    data_wanted_.Check(received_.size());
    if (rest.empty() || block == Block::NO) return bytes.size() - rest.size();
    room_wanted_.Await(std::min(rest.size(), CAPACITY), lock_);
  }
}

}  // namespace zmx
