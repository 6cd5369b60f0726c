// "Engineering/Debug": the service engineer's view of the threads and the control ports, and the way to the
// hardware, file and log menus.
#include "base/assert.h"
#include "board/switch/ethernet_switch.h"
#include "control/ports/packet_pool.h"
#include "control/ports/port_table.h"
#include "control/ports/protocol_tasks.h"
#include "control/ports/serial_tasks.h"
#include "control/ports/traffic_dump.h"
#include "control/redundancy/control_state.h"
#include "kernel/panic.h"
#include "kernel/print.h"
#include "kernel/thread.h"
#include "kernel/timeout.h"
#include "kernel/traceback.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "router/cards/zmx_router.h"
#include "router/take/control_hooks.h"
#include "router/take/references.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

constexpr menu_choice PORTS[] = {
    {PORT_S1, "Serial 1"},   {PORT_S2, "Serial 2"},      {PORT_S3, "Serial 3"},      {PORT_S4, "Serial 4"},
    {PORT_S5, "Serial 5"},   {PORT_T1, "T-Link 1"},      {PORT_T2, "T-Link 2"},      {PORT_T3, "T-Link 3"},
    {PORT_T4, "T-Link 4"},   {PORT_F1, "F-Link 1"},      {PORT_F2, "F-Link 2"},      {PORT_FT1, "F-TLink 1"},
    {PORT_FT2, "F-TLink 2"}, {PORT_SC_PIPE, "SC-to-FC"}, {PORT_FC_PIPE, "FC-to-SC"},
};

const char* on_or_off(bool on) { return on ? "on" : "off"; }

void show_thread(const kthread& thread) {
  printf("%-16.16s %c %-20.20s %2u %20qu", thread.name.c_str(), kthread_state_letter(thread),
         kthread_reason_text(thread), thread.priority, thread.run_time);
  printf(" %4d%%", kthread_stack_use_percent(thread));
  if (&thread != kthread_current()) {
    walk_stack(cpu::saved_frame(thread.context), thread.stack_base, thread.stack_base + thread.stack_size,
               [](const StackFrame& frame) { printf(" %08x", frame.link_save); });
  }
  putchar('\n');
}

void show_threads() {
  puts("    process table:");
  u32 count = 0;
  for (const kthread* thread = kthread_oldest(); thread != nullptr; thread = thread->newer, ++count)
    show_thread(*thread);
  printf("    total: %u processes\n", count);
}

void show_task_state() {
  ser_status_print();
  prot_pcb_state_print();
}

void show_task_statistics() {
  ipfb_stats_print();
  ser_out_stats_print();
  prot_pcb_stats_print();
}

// Unlike the other questions, this one takes anything but "n" for yes.
void clear_task_statistics() {
  if (ask_if_sure() == 'n') return;
  ipfb_stats_clear();
  ser_out_stats_clear();
  prot_pcb_stats_clear();
}

void show_protocol_blocks() {
  ipfb_table_print();
  prot_pcb_blocks_print();
}

void show_traffic_dumps() {
  for (const menu_choice& port : PORTS)
    printf("%s %s\n", port_name(port.value), on_or_off(dump_port_traffic_get(port.value)));
}

void switch_traffic_dump(bool on) {
  if (const auto port = menu_pick("Select port:", PORTS)) dump_port_traffic_set(on, *port);
}

void set_repeater_mode() {
  if (const auto on = ask_yes_or_no("Enable BCM5324 repeater mode [y/n] > ")) switch_set_repeater_mode(*on);
}

// The stored option, which the live one may differ from until it is saved.
void show_failover() {
  constexpr char RULE[] = "-------------------------";
  const std::optional<bool> enabled = fc_stored_auto_failover();
  if (!enabled) {
    puts("Error when reading data");
    return;
  }
  puts(RULE);
  printf("Automatic fail over : %s \n", *enabled ? "Enabled" : "Disabled");
  puts(RULE);
}

void set_failover() {
  if (const auto enabled = ask_yes_or_no("Enable auto failover[y/n] > ")) fc_set_auto_failover(*enabled);
}

AfterSave save_failover() {
  if (!fc_store_auto_failover(fc_auto_failover_enabled())) puts("Error in updating the data");
  return AfterSave::LEAVE;
}

constexpr MenuItem REDUNDANCY_ITEMS[] = {
    {"Show output priority for redundancy", router_page<&CZMXRouter::PrintOutputPriority>},
    {"Enable automatic failover", set_failover},
};
constexpr Menu REDUNDANCY_MENU = {"Redundancy Information", REDUNDANCY_ITEMS, show_failover, save_failover};

void stop() {
  if (menu_confirm()) panic("Stop from menu");
}

// The other threads run on until the watchdog bites, so a setting that was just saved reaches the flash.
void reboot() {
  if (!menu_confirm()) return;
  watchdog_stop();
  for (;;) sleep_s(1);
}

constexpr MenuItem ITEMS[] = {
    {"Dump NV active table", nv_dump_state},
    {"Dump NV cache", [] { nv_dump_cache_contents(/*hex=*/true); }},
    {"Show process", show_threads},
    {"Show references", print_references},
    &FPGA_MENU,
    &SRAM_MENU,
    &RTC_MENU,
    &COMPACT_FLASH_MENU,
    {"Show task state", show_task_state},
    {"Show task statistics", show_task_statistics},
    {"Clear task statistics", clear_task_statistics},
    {"Show protocol blocks", show_protocol_blocks},
    {"Show private buffer pool statistics", zmx_m_stats},
    {"Dump buffers in use", zmx_m_dump_in_use},
    {"Show rtr cmd dump status", show_traffic_dumps},
    {"Turn rtr cmd dump on", [] { switch_traffic_dump(true); }},
    {"Turn rtr cmd dump off", [] { switch_traffic_dump(false); }},
    {"Show serial echo status", [] { puts(on_or_off(ser_echo_get())); }},
    {"Turn serial echo on", [] { ser_echo_set(true); }},
    {"Turn serial echo off", [] { ser_echo_set(false); }},
    &FLINK_MENU,
    &BOOT_FILES_MENU,
    {"Get Ethernet Addresses", print_card_ip_table},
    {"Set BCM5324 repeater mode", set_repeater_mode},
    &REDUNDANCY_MENU,
    {"Show ARP table", [] {}},  // Prints nothing, but the numbers of the entries below depend on it.
    &SYSTEM_LOG_MENU,
    &TRACE_MENU,
    &CONSOLE_LOG_MENU,
    {"Stop", stop},
    {"Reboot", reboot},
};

}  // namespace

constexpr Menu ENGINEERING_MENU = {"Engineering/Debug", ITEMS};

}  // namespace zmx
