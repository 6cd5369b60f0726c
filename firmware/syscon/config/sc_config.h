// What "system00.kvml" says: the core's mode, ports, devices and salvos. The core's main thread writes it
// while no protocol runs; afterwards it is only read. About 2.7 MB, and all zero until `SetDefaults`.
#pragma once

#include <array>

#include "base/bounded_string.h"
#include "syscon/core_types.h"

namespace zmx {

enum class TPortType : u8 {
  NONE,
  COM1,
  COM2,
  COM3,
  COM4,
  COM5,
  COM6,
  COM7,
  COM8,
  COM9,
  COM10,
  TLINK1 = 12,
  TLINK2,
  TLINK3,
  TLINK4,
  TCP = 17,
  UDP,
};

enum class TProtocolType : u8 {
  NONE,
  TLINK_DUMB,
  ITLINK_SLAVE,
  TALVEX,
  ROUTERLINK,
  ROUTERLINK_CLIENT,
  TLINK_TMC_ROUTER,
  TALVEX_ROUTER,
  PROBEL2,
  PROBEL8,
  SMS7000,
  JUPITER_ASCII,
};

enum class TDeviceType : u8 { NONE, CONTROLLER, PANEL, ROUTER, TMC };

enum class TSystemMode : u8 {
  SC,      // The core's crosspoint table is the master, and the router follows it.
  BRIDGE,  // Takes go to the router, and the table follows its tallies.
};

// Of a number that the file leaves out.
inline constexpr s32 SC_NOT_CONFIGURED = -1;

// The first number of the address comes first.
using TScIpAddress = std::array<u8, 4>;

struct TScPortConfig {
  struct Periodic {
    bool enabled = false;
    s32 value = 0;
  };
  static constexpr u32 CUSTOM_PANEL_STATUS = 1 << 0;

  TPortType Interface{};
  TProtocolType Protocol{};

  s32 Baudrate = 0;
  char Parity = 0;
  s32 DataBits = 0;
  s32 StopBits = 0;
  s32 RS422Mode = 0;

  s32 ipPort = 0;
  bool anyClient = false;  // Listen, rather than connect to `ClientIp`.
  TScIpAddress ClientIp{};

  s32 SourceOffset = 0;
  s32 DestinationOffset = 0;
  bool ControllingProtocol = false;
  TLevel ControllingLevels = 0;
  u16 ValidDestStart = 0;  // These two count from 1.
  u16 ValidDestEnd = 0;
  TLevel ValidLevels = 0;
  bool AllowUpdatesAsTakes = false;
  Periodic PeriodicRefresh{};
  Periodic PeriodicPoll{};
  bool RefreshOnConnection = false;
  u32 ProtocolCustom = 0;
};

struct TScDeviceConfig {
  TDeviceType deviceType{};
  s32 deviceTlink = 0;  // Its address on the line.
  s32 deviceCode = 0;   // Its model.
  TScIpAddress deviceIp{};
  TPortType deviceInterface{};
  s32 deviceInterfaceId = 0;
  TProtocolType deviceProtocol{};
  BoundedString<128> deviceConfig{};  // The name of its own file.
  TLevel deviceLevels = 0;
  BoundedString<255> deviceOptions{};
};

struct TScSalvo {
  // One that the file skips is on no level. The numbers are not checked against any table.
  struct Crosspoint {
    TSrcDest source;
    TSrcDest destination;
    TLevel levels;
  };

  u32 count;
  std::array<Crosspoint, SC_MAX_DESTS> crosspoints;
};

struct CScConfig {
  static constexpr u32 MAX_PORTS = 20;
  static constexpr u32 MAX_DEVICES = 256;
  static constexpr u32 MAX_SALVOS = 250;

  void SetDefaults();

  // Null, or no level, out of range.
  TScPortConfig* GetPort(u32 n) { return n < MAX_PORTS ? &ports[n] : nullptr; }
  TScDeviceConfig* GetDevice(u32 n) { return n < MAX_DEVICES ? &devices[n] : nullptr; }
  TScSalvo* GetSalvo(u32 n) { return n < MAX_SALVOS ? &salvos[n] : nullptr; }
  const TScSalvo* GetSalvo(u32 n) const { return n < MAX_SALVOS ? &salvos[n] : nullptr; }
  TLevel GetExtTrigLevels(u32 level) const { return level < SC_MAX_LEVELS ? TrigLev[level] : 0; }
  TLevel GetExtUpdateLevels(u32 level) const { return level < SC_MAX_LEVELS ? UpdateLev[level] : 0; }

  TSystemMode systemMode{};
  bool targetZmxServer = false;  // The router fires salvos, not the core.
  std::array<TScPortConfig, MAX_PORTS> ports{};
  std::array<TScDeviceConfig, MAX_DEVICES> devices{};
  std::array<TScSalvo, MAX_SALVOS> salvos{};

  // The levels that a take, and those that an update, on each level is widened to.
  std::array<TLevel, SC_MAX_LEVELS> TrigLev{};
  std::array<TLevel, SC_MAX_LEVELS> UpdateLev{};
};

}  // namespace zmx
