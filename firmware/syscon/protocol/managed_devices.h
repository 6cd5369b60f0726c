// Which devices are configured and on line, and on which protocol. Any thread. Other addresses than 0-255 are
// ignored, and read as nothing.
#pragma once

#include <array>

#include "board/platform_services.h"

namespace zmx {

class CProtocol;

class CManagedDeviceTable : Pinned {
 public:
  static constexpr int MAX_DEVICES = 256;

  void Init() { Reset(); }
  void Reset();

  void SetConfigured(int address);
  bool IsConfigured(int address) { return Get(address).configured; }

  // Whichever protocol sees a device come on line takes it over; only that one can report it off line.
  void SetStatus(int address, bool online, CProtocol* reporter);
  bool GetStatus(int address) { return Get(address).online; }
  CProtocol* GetOwner(int address);

  // For a configured device. The protocol that serves it polls for the request.
  bool RequestReconfigure(int address);
  bool TakeReconfigureRequest(int address);

 private:
  struct Device {
    CProtocol* owner = nullptr;
    bool online = false;
    bool configured = false;
    bool reconfigure = false;
  };

  Device* Find(int address) { return address >= 0 && address < MAX_DEVICES ? &devices_[address] : nullptr; }
  Device Get(int address);

  PlatformMutexType mutex_;
  std::array<Device, MAX_DEVICES> devices_;
};

}  // namespace zmx
