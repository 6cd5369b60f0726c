// The thread "FLNK". It starts the router; then it polls the cards while this controller is in control, and
// otherwise listens for the partner's polls being answered.
#include "board/card_state.h"
#include "board/panel/leds.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "report/logger.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/flink/link.h"
#include "router/take/control_hooks.h"
#include "router/take/entry_points.h"

namespace zmx {
namespace {

constexpr int FLINK_PRIORITY = 18;
constexpr u32 FLINK_STACK_SIZE = 0x8000;

constexpr u32 STARTUP_POLL_MS = 10;
constexpr u32 PASS_SLEEP_MS = 2;
constexpr u32 TAKE_CONTROL_PERIOD_MS = 5000;

// Listening holds the link, which the writers need as soon as control is gained.
constexpr u32 LISTEN_SLICE_MS = 100;

// By then every card has been found, loaded and read several times.
constexpr u32 PASSES_BEFORE_REDUNDANCY = 100;

kthread flink_thread_record;

void start_router(CZMXRouter& router) {
  router.Initialise();
  router.SetLink({});
  publish_router();

  while (!redundancy_started()) sleep_ms(STARTUP_POLL_MS);
  puts("Waiting for startup sync to complete");
  router.multimaster().WaitStartupSync();
  puts("Startup sync completed");
  led_on(LED_ROUTER_STARTED);
}

// Whether this controller stood by for a whole period without hearing a card.
bool listen_for_silence() {
  std::array<u8, FLINK_REPLY_BUFFER_SIZE> heard;
  const Deadline period(TAKE_CONTROL_PERIOD_MS);
  while (!period.Expired()) {
    if (flink_transact({}, heard, LISTEN_SLICE_MS, true) || fc_is_in_control()) return false;
  }
  return true;
}

void stand_by(CZMXRouter& router) {
  router.CheckNewConfig();
  if (listen_for_silence() && fc_auto_failover_enabled()) {
    CLogger::Instance().Printf("FLINK: No flink activity for take control period!\n");
    fc_request_take_control();
  }
  flink_count_activity();
}

void service_cards(CZMXRouter& router) {
  if ((router.Service() & STATUS_PASS_COMPLETED) == 0) return;

  // A card's status is read at every second poll.
  const u32 passes = flink_count_activity();
  const bool automatic = router.GetActiveConfig().redundantXpts == CZMXFrameConfig::REDUNDANT_XPTS_AUTO;
  if (automatic && passes > PASSES_BEFORE_REDUNDANCY && passes % 2 == 1 && fc_is_in_control())
    router.CheckOutputRedundancy();
  router.UpdateRedundantXptAlarm();
  router.WriteXptFanSettings();
}

int flink_thread(void* /*unused*/) {
  CZMXRouter& router = *get_router_object();
  start_router(router);

  for (bool was_in_control = false;; sleep_ms(PASS_SLEEP_MS)) {
    const bool in_control = fc_is_in_control();
    flink_select_link(in_control);

    if (in_control && !was_in_control) {
      // What this controller knew of the cards is from its last turn in control. Meanwhile a card may have
      // been pulled and found again by the partner, which then lost control before it had loaded the card:
      // such a card answers every read, and holds nothing. So each card is found and loaded afresh.
      router.RequestCardReinit();
      // Takes made while nobody was in control have been stored and tallied, but never sent.
      router.RefreshOutputXpts(router.GetMinDestination(), router.GetMaxDestination());
    }
    was_in_control = in_control;

    if (in_control) {
      service_cards(router);
    } else {
      stand_by(router);
    }
  }
}

}  // namespace

void flink_start() {
  flink_init();
  router_locks_init();
  kthread_create(&flink_thread_record, "FLNK", FLINK_PRIORITY, flink_thread, nullptr, FLINK_STACK_SIZE);
}

}  // namespace zmx
