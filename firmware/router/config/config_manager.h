// Takes a new frame configuration from its file to the router: loads it into the inactive record, asks the
// other controllers, has the router activate it, and retires the old one. Runs as the thread "CFG_MANAGER".
//
// Lock order: the manager's mutex, then `config_lock`.
#pragma once

#include "kernel/mutex.h"
#include "kernel/semaphore.h"
#include "router/config/config_parser.h"
#include "rpc/config_exchange.h"

namespace zmx {

class CZMXRouter;

class CZMXConfigManager : Pinned {
 public:
  static CZMXConfigManager& GetInstance();

  void Init(CZMXRouter* managed);

  // Waits for `Init`, and then until the file has been loaded or has failed to.
  void Reload();

  // The negotiation's clock: once for every frame of the 50 Hz reference. May wait for a load to finish.
  void Tick();

  // From the router, under `config_lock`, once it has swapped its records.
  void ConfigActivated();

  bool IsStarted() const { return started; }

 private:
  enum class State { IDLE, LOADING, NEGOTIATING, ACTIVATING };
  enum class Event { LOAD, DECIDED, ACTIVATED };  // In the order of the semaphores that the thread waits on.

  static int config_manager_thread(void* manager);
  Event WaitForEvent();
  void Handle(Event event);

  void Load();
  void WithdrawEarlierLoad();
  bool load_frame_config();
  void RequestActivation();
  void RetireOldConfig();
  void PublishChecksums();

  bool JudgeAnswers();
  void AskPeers();

  bool started = false;
  CZMXRouter* router = nullptr;
  ConfigParser parser;
  CZMXConfigServer server;
  ConfigRpcClient clientB;

  kthread_mutex mutex;  // Keeps `Tick` and the thread's events apart.
  State state = State::IDLE;
  int retries = 0;    // Requests in a row that nobody answered.
  int ticks = 0;      // Since the last request; 0 when one is due.
  int tickLimit = 0;  // When its answers are judged.

  kthread thread_;
  semaphore loadRequest;
  semaphore loadDone;
  semaphore decision;
  semaphore activationDone;
};

void configManagerInit();

// Not in upgrade mode, nor while start-up waits for the compact flash.
bool configManagerStarted();

// Loads the file again, and returns when that has succeeded or failed. A good file is activated some seconds
// later; a bad one leaves the active configuration in force. Does nothing in upgrade mode.
void configManagerReload();

}  // namespace zmx
