#include "router/config/config_manager.h"

#include "board/card_state.h"
#include "kernel/print.h"
#include "kernel/timeout.h"
#include "net/netcfg.h"
#include "router/cards/router_locks.h"
#include "router/cards/zmx_router.h"
#include "router/flink/straps.h"
#include "router/take/entry_points.h"

namespace zmx {
namespace {

constexpr char FRAME_CONFIG_PATH[] = "[cflash]/FrameConfig.kvml";

constexpr int THREAD_PRIORITY = 22;
constexpr u32 THREAD_STACK_SIZE = 0x40000;
constexpr u64 START_POLL_MS = 10;

// With nobody answering, these put the activation on the 422nd tick after the load.
constexpr int FIRST_TICK_LIMIT = 50;
constexpr int RETRY_TICK_LIMIT = 125;
constexpr int MAX_RETRIES = 3;

// This retry uses the short request, for a peer that knows no other.
constexpr int SHORT_REQUEST_RETRY = 2;

CZMXConfigManager the_manager;

// Whether there was any post.
bool drain(semaphore& sema) {
  bool posted = false;
  while (sema_try_procure(&sema)) posted = true;
  return posted;
}

u16 published_checksum(const CZMXFrameConfig& config) { return config.IsValid() ? config.GetChecksum() : 0; }

}  // namespace

CZMXConfigManager& CZMXConfigManager::GetInstance() { return the_manager; }

void CZMXConfigManager::Init(CZMXRouter* managed) {
  if (managed == nullptr) {
    puts("Failed to create configManagerThread");
    return;
  }
  router = managed;

  const u8 address = fpga_get_controller_address();
  const ConfigRouterIdentity identity{.controller_address = address, .frame = static_cast<u8>(address >> 1)};
  clientB.Init(NETWORK_INTER_FC, CONFIG_RPC_CLIENT_PORT, CONFIG_RPC_PORT, ConfigRpcMode::OWN_ADDRESS);
  server.Init(&identity, &clientB, nullptr, NETWORK_INTER_FC, 0, CONFIG_RPC_PORT, 0,
              ConfigRpcMode::OWN_ADDRESS);

  kthread_create(&thread_, "CFG_MANAGER", THREAD_PRIORITY, config_manager_thread, this, THREAD_STACK_SIZE);
  started = true;
}

void CZMXConfigManager::Reload() {
  while (!started) sleep_ms(START_POLL_MS);
  sema_post(&loadRequest);
  procure(&loadDone);
}

void CZMXConfigManager::ConfigActivated() {
  if (started) sema_post(&activationDone);
}

int CZMXConfigManager::config_manager_thread(void* manager) {
  auto& self = *static_cast<CZMXConfigManager*>(manager);
  for (;;) self.Handle(self.WaitForEvent());
}

// A request to load is honoured in every state, and comes first.
CZMXConfigManager::Event CZMXConfigManager::WaitForEvent() {
  semaphore* const decided = state == State::NEGOTIATING ? &decision : nullptr;
  semaphore* const activated = state == State::ACTIVATING ? &activationDone : nullptr;
  return static_cast<Event>(procure_one({&loadRequest, decided, activated}));
}

void CZMXConfigManager::Handle(Event event) {
  const MutexLock hold(mutex);
  switch (event) {
    case Event::LOAD:
      Load();
      sema_post(&loadDone);
      break;
    case Event::DECIDED:
      RequestActivation();
      break;
    case Event::ACTIVATED:
      RetireOldConfig();
      break;
  }
}

void CZMXConfigManager::Load() {
  WithdrawEarlierLoad();
  state = State::LOADING;
  if (!load_frame_config()) {
    state = State::IDLE;
    return;
  }
  ticks = retries = 0;
  tickLimit = FIRST_TICK_LIMIT;
  server.ResetPeers();
  PublishChecksums();
  state = State::NEGOTIATING;
}

// The inactive record is about to be overwritten, so nothing that was decided about it may still happen.
void CZMXConfigManager::WithdrawEarlierLoad() {
  {
    const ConfigLock hold;
    router->ClearNewConfigPending();
  }
  drain(decision);
  if (drain(activationDone)) RetireOldConfig();
}

bool CZMXConfigManager::load_frame_config() {
  const ConfigLock hold;
  CZMXFrameConfig& config = router->GetInactiveConfig();
  if (!parser.Load(FRAME_CONFIG_PATH, &config)) return false;
  config.ComputeChecksum();
  config.SetValid(true);
  return true;
}

void CZMXConfigManager::RequestActivation() {
  state = State::ACTIVATING;
  const ConfigLock hold;
  ZMX_ASSERT(router->GetInactiveConfig().IsValid());
  router->SetNewConfigPending();
}

void CZMXConfigManager::RetireOldConfig() {
  {
    const ConfigLock hold;
    router->GetInactiveConfig().SetValid(false);
  }
  PublishChecksums();
  server.SendConfigInfo();
  state = State::IDLE;
}

// Needs no lock: only this thread writes the records, and no swap is pending when it gets here.
void CZMXConfigManager::PublishChecksums() {
  const CZMXFrameConfig& active = router->GetActiveConfig();
  const CZMXFrameConfig& inactive = router->GetInactiveConfig();
  server.SetConfigInfo(published_checksum(active), published_checksum(inactive), active.IsValid(),
                       inactive.IsValid());
}

void CZMXConfigManager::Tick() {
  // Looked at first without the mutex, which the thread holds for the whole of a load.
  if (state != State::NEGOTIATING) return;
  const MutexLock hold(mutex);
  if (state != State::NEGOTIATING) return;

  if (ticks == 0) return AskPeers();
  if (++ticks != tickLimit) return;
  if (JudgeAnswers()) {
    sema_post(&decision);
  } else {
    AskPeers();
  }
}

// Whether to activate. Silence ends in activation; a refusal never does.
bool CZMXConfigManager::JudgeAnswers() {
  const ConfigVerdict verdict = server.CanActiveConfig();
  if (verdict == ConfigVerdict::NO_ANSWER) return retries++ == MAX_RETRIES;
  retries = 0;
  return verdict == ConfigVerdict::ACTIVATE;
}

void CZMXConfigManager::AskPeers() {
  if (retries == SHORT_REQUEST_RETRY) {
    server.SendConfigInfoRequest();
  } else {
    server.SendConfigInfoAndRequest();
  }
  if (retries != 0) tickLimit = RETRY_TICK_LIMIT;
  ticks = 1;
}

void configManagerInit() { the_manager.Init(get_router_object()); }

bool configManagerStarted() { return the_manager.IsStarted(); }

void configManagerReload() {
  if (!upgrade_mode) the_manager.Reload();
}

}  // namespace zmx
