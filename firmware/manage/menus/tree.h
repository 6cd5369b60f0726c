// The menus that have a file of their own, and what several of them share.
#pragma once

#include "manage/menus/menu.h"
#include "router/take/entry_points.h"

namespace zmx {

extern const Menu NETWORK_MENU;
extern const Menu SERIAL_MENU;
extern const Menu SNMP_MENU;
extern const Menu MONITOR_MENU;
extern const Menu VERSIONS_MENU;
extern const Menu ENGINEERING_MENU;

// Of "Monitor and Control".
extern const Menu FAN_MENU;
extern const Menu XPT_FAN_MENU;
extern const Menu SELF_TEST_MENU;

// Of "Engineering/Debug".
extern const Menu FPGA_MENU;
extern const Menu SRAM_MENU;
extern const Menu RTC_MENU;
extern const Menu COMPACT_FLASH_MENU;
extern const Menu BOOT_FILES_MENU;
extern const Menu FLINK_MENU;
extern const Menu SYSTEM_LOG_MENU;
extern const Menu TRACE_MENU;
extern const Menu CONSOLE_LOG_MENU;

// Drops the unsaved choices of XPT_FAN_MENU.
void reload_xpt_fan_choices();

// Tells how the saving of a setting that is read at start went. After a failure it can be tried again.
AfterSave report_save(bool saved);

// An entry that prints one of the router's pages, or nothing while there is no router.
template <auto PAGE>
void router_page() {
  if (CZMXRouter* router = published_router()) (router->*PAGE)();
}

}  // namespace zmx
