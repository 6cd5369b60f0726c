// The menus of the system log, the traces and the console log.
#include "base/numbers.h"
#include "kernel/print.h"
#include "kernel/trace.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "net/address.h"
#include "report/console_log.h"
#include "report/logger.h"

namespace zmx {
namespace {

constexpr size_t PORT_DIGITS = 3;

CLogger& logger() { return CLogger::Instance(); }

void set_server() {
  const Answer address = ask_text("Enter server ip address > ", ADDRESS_LENGTH);
  if (parse_dotted_quad(address.c_str())) return logger().SetServerIp(address.c_str());
  print_refusal("invalid ip address");
}

// A fourth digit is simply not taken.
void set_port() {
  printf("Enter port number : ");
  const int port = atoi(menu_read_line(PORT_DIGITS).text.c_str());
  if (port <= 0) return print_invalid();
  logger().SetServerPort(static_cast<u32>(port));
}

void set_flag(LogFlag flag, const char* prompt) {
  if (const auto on = ask_yes_or_no(prompt)) *on ? logger().SetFlags(flag) : logger().ClearFlags(flag);
}

void if_agreed(const char* prompt, void (CLogger::*operation)()) {
  if (ask_yes_or_no(prompt).value_or(false)) (logger().*operation)();
}

AfterSave save_settings() { return logger().SaveSettings() < 0 ? AfterSave::STAY : AfterSave::LEAVE; }

constexpr MenuItem SETUP_ITEMS[] = {
    {"Set Server IP", set_server},
    {"Set Server Port", set_port},
    {"Enable Serverlog", [] { set_flag(LOG_SERVER, "Enable log to server [y/n] > "); }},
    {"Enable Threadstamp", [] { set_flag(LOG_THREADSTAMP, "Enable threaad stamp when logging [y/n] > "); }},
    {"Enable Timestamp", [] { set_flag(LOG_TIMESTAMP, "Enable time stamp when logging [y/n] > "); }},
    {"Disable all", [] { if_agreed("Disable all  [y/n]? > ", &CLogger::ClearAllFlags); }},
};
constexpr Menu SETUP_MENU = {"Setup System Log", SETUP_ITEMS, [] { logger().ShowSettings(); }, save_settings};

constexpr MenuItem SYSTEM_LOG_ITEMS[] = {
    &SETUP_MENU,
    {"Stop logging", [] { if_agreed("Stop logging  [y/n]? > ", &CLogger::Stop); }},
    {"Start logging", [] { if_agreed("Start logging  [y/n]? > ", &CLogger::ApplySettings); }},
};

template <TraceCategory CATEGORY>
void enable() {
  trace_mask |= CATEGORY;
}

constexpr MenuItem TRACE_ITEMS[] = {
    {"Enable take trace", enable<TRACE_TAKE>},
    {"Enable ethernet port status trace", enable<TRACE_ETH_PORT_STATUS>},
    {"Enable FC redundancy trace", enable<TRACE_FC_REDUNDANCY>},
    {"Enable flink trace", enable<TRACE_FLINK>},
    {"Enable XPT redundancy trace", enable<TRACE_XPT_REDUNDANCY>},
    {"Enable out of buffers trace", enable<TRACE_OUT_OF_BUFFERS>},
    {"Enable file system trace", enable<TRACE_FILE_SYSTEM>},
    {"Enable SNMP fan trap trace", enable<TRACE_SNMP_FAN_TRAP>},
    {"Enable SC logging trace", enable<TRACE_SC_LOGGING>},
    {"Enable fan speed trace", enable<TRACE_FAN_SPEED>},
    {"Enable frame sync check 50", enable<TRACE_FRAME_SYNC_CHECK_50>},
    {"Enable frame sync check 60", enable<TRACE_FRAME_SYNC_CHECK_60>},
    {"Enable missed sync 50", enable<TRACE_MISSED_SYNC_50>},
    {"Enable missed sync 60", enable<TRACE_MISSED_SYNC_60>},
    {"Disable all tracing", [] { trace_mask = 0; }},
};

constexpr MenuItem CONSOLE_LOG_ITEMS[] = {
    {"Show previous session log", console_log_show_previous},
    {"Show current session log", console_log_show_current},
    {"Reset session log", console_log_clear},
};

}  // namespace

constexpr Menu SYSTEM_LOG_MENU = {"System Log", SYSTEM_LOG_ITEMS};
constexpr Menu TRACE_MENU = {"Trace Information", TRACE_ITEMS};
constexpr Menu CONSOLE_LOG_MENU = {"Console Log", CONSOLE_LOG_ITEMS};

}  // namespace zmx
