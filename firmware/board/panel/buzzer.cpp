#include "board/panel/buzzer.h"

#include <optional>

#include "board/address_map.h"
#include "kernel/mutex.h"
#include "kernel/time_base.h"

namespace zmx {
namespace {

constexpr Register<u32> BUZZER_WORD = fpga_word(67);

kthread_mutex buzzer_mutex;
std::optional<u64> beep_ends_ms;

bool sounding() {
  const MutexLock hold(buzzer_mutex);
  if (beep_ends_ms && tb_now_ms() > *beep_ends_ms) beep_ends_ms.reset();
  return beep_ends_ms.has_value();
}

}  // namespace

void buzzer_init() {
  const MutexLock hold(buzzer_mutex);
  beep_ends_ms.reset();
}

void buzzer_beep(u32 ms) {
  const MutexLock hold(buzzer_mutex);
  beep_ends_ms = tb_now_ms() + ms;
}

void buzzer_update() { fpga.Write(BUZZER_WORD, sounding() ? 1 : 0); }

}  // namespace zmx
