// Takes a new frame configuration from its file to the router: loads it into the inactive record, asks the
// other controllers, has the router activate it, and retires the old one. Runs as the thread "CFG_MANAGER".
#pragma once

namespace zmx {

class CZMXConfigManager {
 public:
  static CZMXConfigManager& GetInstance();

  // The negotiation's clock: once for every frame of the 50 Hz reference. May wait for a load to finish.
  void Tick();

  // From the router, under `config_lock`, once it has swapped its records.
  void ConfigActivated();
};

void configManagerInit();

// Loads the file again, and returns when that has succeeded or failed. A good file is activated some seconds
// later; a bad one leaves the active configuration in force. Does nothing in upgrade mode.
void configManagerReload();

}  // namespace zmx
