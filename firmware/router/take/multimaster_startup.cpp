// How a starting controller comes by its route table. It has what battery SRAM held, and asks the others
// three times, a second apart. A running partner's answer always wins; of two that start together, the lower
// address.
#include "board/card_state.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "router/take/control_hooks.h"
#include "router/take/multimaster_router.h"

namespace zmx {
namespace {

constexpr u32 POLL_MS = 10;
constexpr u32 INTERROGATIONS = 3;
constexpr u32 DESTINATIONS_PER_SUBSET = 576;

}  // namespace

void CZmxMultiMasterRouter::InitStartupSync() {
  for (const TLevelIdx level : ALL_LEVELS) {
    for (TSrcDest destination = 0; destination < MAX_DESTS; ++destination)
      startup_.table.Offer(destination, table_.Get(destination, level), level, OwnPriority());
  }
}

void CZmxMultiMasterRouter::WaitStartupSync() {
  puts("Waiting for boot to complete");
  while (!init_main_done() || !redundancy_started()) sleep_ms(POLL_MS);
  started_ = router_ != nullptr;
  while (!synced_) sleep_ms(POLL_MS);
  set_boot_complete();
}

void CZmxMultiMasterRouter::StartupSyncStep(TSwitchReference reference) {
  if (reference != startup_.reference) return;
  if (startup_.frames_to_wait > 0) {
    --startup_.frames_to_wait;
    return;
  }
  if (startup_.attempts == INTERROGATIONS) {
    ApplyStartupTable();
    synced_ = true;
    return;
  }

  const auto count = [&](TSwitchReference of) { return frame_counts()[of] % frames_per_second(of); };
  if (!partner_.XptInterrogate(OwnPriority(), count(REFERENCE_50HZ), count(REFERENCE_60HZ)))
    puts("ERROR: Failed to send XPT INTERROGATE request");
  ++startup_.attempts;
  startup_.frames_to_wait = frames_per_second(reference);
}

void CZmxMultiMasterRouter::ApplyStartupTable() {
  for (const TLevelIdx level : ALL_LEVELS) {
    for (TSrcDest destination = 0; destination < MAX_DESTS; ++destination) {
      const std::optional<u16> offered = startup_.table.Get(destination, level);
      if (!offered && IsModified(destination, level)) continue;  // The partner's change is still on its way.

      // One that has arrived is written again, for its tally was lost while the table could not be read.
      const u16 value = offered.value_or(table_.Get(destination, level));
      modified_.Mark(level, destination, value);
      table_.Set(destination, value, level, /*quiet=*/true);
      SendXptUpdate(destination, value, level, OwnPriority());
    }
  }
}

void CZmxMultiMasterRouter::OnXptInterrogate(u32 sender, u32 frame50, u32 frame60) {
  const MutexLock hold(mutex_);
  if (!started_ || sender == OwnPriority()) return;

  std::array<u16, DESTINATIONS_PER_SUBSET> buffer;
  for (const TLevelIdx level : ALL_LEVELS) {
    for (u32 first = 0; first < MAX_DESTS; first += DESTINATIONS_PER_SUBSET) {
      const u32 count = std::min(DESTINATIONS_PER_SUBSET, MAX_DESTS - first);
      const std::span<u16> values(buffer.data(), count);
      table_.GetRange(static_cast<TSrcDest>(first), level, values);
      if (!partner_.RouteTableSubset(OwnPriority(), frame50, frame60, first, level, values))
        printf("ERROR: Failed to send ROUTE TABLE subset O%u - O%u L%d\n", first + 1, first + count, level);
    }
  }
}

void CZmxMultiMasterRouter::OnRouteTableSubset(u32 sender, u32 /*frame50*/, u32 /*frame60*/, u32 first_output,
                                               u32 level, std::span<const u16> sources) {
  ZMX_ASSERT(level < MAX_LEVS);
  const MutexLock hold(mutex_);
  const bool is_awaited = startup_.attempts > 0 && !synced_ && sender != OwnPriority();
  if (!is_awaited || sources.size() % 2 != 0) return;

  // What this controller would refuse as a take leaves the value from battery SRAM.
  u32 destination = first_output;
  for (const u16 value : sources) {
    if (CanBeSwitched(destination, value, ALL_LEVELS[level]))
      startup_.table.Offer(static_cast<TSrcDest>(destination), value, ALL_LEVELS[level], sender);
    ++destination;
  }
  ++sync_packets_;
}

}  // namespace zmx
