// The settings store: small records by id, kept in the top two blocks of the boot flash. Reads come from a
// cache; writes reach the flash a little later, from the thread "preset". For threads, under its own mutex.
//
// A record is opaque bytes here. Its owner serialises it big-endian, and supplies the default when it is
// missing or short.
#pragma once

#include <span>

#include "arch/types.h"

namespace zmx {

// Every id in use, so that no two owners meet. They are in the field: never renumber one.
enum SettingId : u16 {
  PRESET_DEFAULT_NETWORK = 1,
  PRESET_SNMP_TRAP_DESTINATIONS = 2,
  PRESET_SERIAL_PORT_BASE = 16,  // Plus the port, 1-4.
  PRESET_REMOTE_IP = 23,
  PRESET_AUTO_FAILOVER = 26,
  PRESET_LOG_FLAGS = 28,
  PRESET_SYSLOG_PORT = 29,
  PRESET_SYSLOG_ADDRESS = 30,
  PRESET_LOG_FILE_NAME = 31,
  PRESET_FAN_MODE = 32,
  PRESET_FAN_SPEED = 33,
  PRESET_FAN_TOLERANCE = 34,
  PRESET_ALARM_ENABLES = 35,
  PRESET_XPT_FAN_MODE = 36,
  PRESET_XPT_FAN_SPEED = 37,
  PRESET_XPT_TARGET_TEMP = 38,
  PRESET_MULTICAST_IP = 39,
  PRESET_SNMP_COMMUNITIES = 769,
  PRESET_ROUTER_NAME = 784,
  PRESET_TRAP_ENABLES = 800,
  PRESET_NETWORK_BASE = 6000,  // Plus the network, 0-2.
  PRESET_ROUTE_BASE = 6300,    // Plus the entry, 0-29.
};

inline constexpr u32 NV_BLOCK_SIZE = 0x40000;

// Loads the store and starts its thread. It needs `flash_init` and `bf_init`. The cache holds a block.
void nv_init(int priority, std::span<u8> cache, u32 block_size, u32 area_offset);

// The same as the card runs it, with a cache of its own.
void settings_init();

// Both return 0, or -1 for id 0, a full store, or erasing what is not there. The record is written once it
// has been left alone for `delay_ms`, but at most `latest_ms` after it first changed.
int nv_store(u16 id, const void* data, size_t size, u32 delay_ms, u32 latest_ms);
inline int nv_erase(u16 id, u32 delay_ms, u32 latest_ms) {
  return nv_store(id, nullptr, 0, delay_ms, latest_ms);
}

// The number of bytes copied, which is less than `length` for a shorter record; -1 when there is none.
int nv_recall(u16 id, void* buffer, size_t length);

// Writes everything that is pending, in the caller's thread. False when the flash failed; the records then
// stay pending and the store's thread tries again.
bool nv_flush();

// The calls that most owners use.
inline constexpr u32 SETTINGS_DELAY_MS = 5;
inline constexpr u32 SETTINGS_LATEST_MS = 10;
inline int settings_read(void* buffer, size_t length, u16 id) { return nv_recall(id, buffer, length); }
inline int settings_write(const void* buffer, size_t length, u16 id) {
  return nv_store(id, buffer, length, SETTINGS_DELAY_MS, SETTINGS_LATEST_MS);
}
inline bool settings_flush() { return nv_flush(); }

// Forgets every setting. Only before `nv_init`. Returns 0, or -1 when the flash failed.
int nv_flash_erase_all();

// For the console.
void nv_dump_state();
void nv_dump_cache_contents(bool hex);

}  // namespace zmx
