/*
 * Runs the operator's menus in a thread of their own, which enters the main menu and stays there.
 * It also holds the shared report on saved settings.
 */
#include "manage/menus/user_menu.h"

#include "kernel/print.h"
#include "kernel/thread.h"
#include "manage/menus/tree.h"

namespace zmx {
namespace {

constexpr int THREAD_PRIORITY = 25;
constexpr u32 THREAD_STACK_SIZE = 0x14000;

constexpr MenuItem MAIN_ITEMS[] = {
    &NETWORK_MENU, &SERIAL_MENU, &SNMP_MENU, &MONITOR_MENU, &VERSIONS_MENU, &ENGINEERING_MENU,
};
constexpr Menu MAIN_MENU = {"Main Menu", MAIN_ITEMS};

kthread menu_thread;

// Has no return statement, so it relies on menu_run never coming back.
int run_main_menu(void* /*unused*/) { menu_run(MAIN_MENU); }

}  // namespace

AfterSave report_save(bool saved) {
  puts(saved ? "success, reboot for changes to take effect" : "save failed");
  return saved ? AfterSave::LEAVE : AfterSave::STAY;
}

void user_menu_init() {
  kthread_create(&menu_thread, "user_menu", THREAD_PRIORITY, run_main_menu, nullptr, THREAD_STACK_SIZE);
}

}  // namespace zmx
