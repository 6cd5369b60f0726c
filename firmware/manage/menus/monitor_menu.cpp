// "Monitor and Control": the pages of the router, the fans and the switch chips, and the alarm enables.
#include "board/switch/ethernet_switch.h"
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "report/alarm.h"
#include "router/cards/zmx_router.h"
#include "router/fans/zmx_fan_controller.h"

namespace zmx {
namespace {

constexpr NumberField ALARM_NUMBER = {.length = 6, .lowest = 1, .highest = ALARM_MAX};
constexpr NumberField CARD_NUMBER = {.length = 3, .lowest = 0, .highest = 0xFFF, .base = 16};

void change_alarm(bool (*change)(int alarm)) {
  printf("Enter the alarm number (1 - x) > ");
  const std::optional<int> number = read_number(ALARM_NUMBER);
  if (!number || !change(*number - 1)) print_refusal("Error: Incorrect alarm number");
}

AfterSave save_alarms() {
  alarm_save_enables();
  return AfterSave::LEAVE;
}

constexpr MenuItem ALARM_ITEMS[] = {
    {"Enable alarm source", [] { change_alarm(alarm_enable); }},
    {"Disable alarm source", [] { change_alarm(alarm_disable); }},
};
constexpr Menu ALARM_MENU = {"Show alarm settings", ALARM_ITEMS, alarm_show, save_alarms};

void show_uplinks() {
  puts("ZMX Network Status:");
  printf("B-NET Rear = %s\n", switch_bnet_rear_link_up() ? "up" : "down");
  printf("B-NET Front = %s\n", switch_bnet_front_link_up() ? "up" : "down");
}

void show_port_counters() {
  if (const auto card = ask_number(CARD_NUMBER, "Enter the card number (in hex) > "))
    switch_dump_mib(static_cast<u32>(*card));
}

void show_multimaster_stats() {
  if (CZMXRouter* router = published_router()) router->multimaster().PrintStats();
}

constexpr MenuItem ITEMS[] = {
    {"Show fan speeds", [] { CZMXFanController::Instance().PrintFanSpeeds(); }},
    {"Show fan temperatures", [] { CZMXFanController::Instance().PrintFanTemperatures(); }},
    {"Show voltages", router_page<&CZMXRouter::PrintVoltages>},
    {"Show card temperatures", router_page<&CZMXRouter::PrintCardTemperatures>},
    &FAN_MENU,
    &XPT_FAN_MENU,
    &ALARM_MENU,
    {"Show network switch status", show_uplinks},
    {"Show input standards", router_page<&CZMXRouter::PrintInputStandards>},
    {"Show output standards", router_page<&CZMXRouter::PrintOutputStandards>},
    {"Show main xpt output standards", router_page<&CZMXRouter::PrintMainXptOutputStandards>},
    {"Show redundant xpt output standards", router_page<&CZMXRouter::PrintRedXptOutputStandards>},
    {"Show FC route table", router_page<&CZMXRouter::PrintRouteTable>},
    {"Show FC redundancy table", router_page<&CZMXRouter::PrintRedundancyTable>},
    {"Show FC lock table", router_page<&CZMXRouter::PrintLockTable>},
    {"Show FC active config settings", router_page<&CZMXRouter::PrintConfig>},
    {"Broadcom Temperatures", switch_print_temperatures},
    {"Broadcom Ports", switch_print_port_status},
    {"Broadcom MAC Table", switch_print_arl},
    {"Switch MIBs", show_port_counters},
    {"Show FC net scan table", [] { puts("Not supported."); }},
    {"Show multi-master stats", show_multimaster_stats},
    &SELF_TEST_MENU,
};

}  // namespace

constexpr Menu MONITOR_MENU = {"Monitor and Control", ITEMS, reload_xpt_fan_choices};

}  // namespace zmx
