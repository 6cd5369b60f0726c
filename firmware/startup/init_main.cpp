#include "startup/init_main.h"

#include "board/address_map.h"
#include "board/card_state.h"
#include "board/display.h"
#include "board/machine_check.h"
#include "board/panel/board_inputs.h"
#include "board/panel/buzzer.h"
#include "board/panel/leds.h"
#include "board/rtc.h"
#include "board/sram.h"
#include "board/switch/ethernet_switch.h"
#include "control/ports/eth_tasks.h"
#include "control/ports/protocol_tasks.h"
#include "control/ports/serial_tasks.h"
#include "control/redundancy/control_state.h"
#include "kernel/print.h"
#include "manage/ftp/ftp_server.h"
#include "manage/menus/user_menu.h"
#include "manage/snmp/agent.h"
#include "manage/telnet/telnet_console.h"
#include "net/netcfg.h"
#include "report/alarm.h"
#include "report/console_log.h"
#include "report/logger.h"
#include "router/config/config_manager.h"
#include "router/flink/fpga_loader.h"
#include "router/take/entry_points.h"
#include "router/take/frame_sync.h"
#include "router/take/route_memory.h"
#include "router/take/timing_planes.h"
#include "startup/background_loop.h"
#include "startup/network_start.h"
#include "storage/ata/media.h"
#include "storage/ata/mpc8250_pci.h"
#include "storage/ata/sii0680.h"
#include "storage/files/mount_table.h"
#include "storage/flash/bffs.h"
#include "storage/settings/settings.h"

namespace zmx {
namespace {

constexpr int FTP_PRIORITY = 23;
constexpr int TELNET_PRIORITY = 25;
constexpr u32 READY_BEEP_MS = 500;

enum class When { ALWAYS, NOT_IN_UPGRADE, WITH_SERVICE_JUMPER };

struct Step {
  const char* code;  // For the display; may be null.
  const char* line;  // For the console; may be null.
  When when;
  void (*work)();
};

using enum When;

// Later steps rely on the services of earlier ones. One that fails says so itself, and start-up goes on.
// clang-format off
constexpr Step STEPS[] = {
    {nullptr, nullptr, ALWAYS, [] {
       flash_init(flash_base, flash_window_size);
       bf_init();
     }},
    {"CLRF", "clearing hi nv cfg area...", WITH_SERVICE_JUMPER, [] { nv_flash_erase_all(); }},
    {"NVRM", "Initialize the NOVRAM", ALWAYS, settings_init},
    {"BACK", "setting backdoor network settings...", WITH_SERVICE_JUMPER, set_backdoor_network},
    {"FPGA", nullptr, ALWAYS, fpga_start},
    {"BUZI", "Initialize the Buzzer", ALWAYS, [] {
       buzzer_init();
       alarm_load_enables();
       timing_planes_init();
     }},
    {"SRAM", "Initialize SRAM", ALWAYS, [] {
       sramInit();
       zmx_nv_check();
     }},
    {"RTC", "Initialize RTC", ALWAYS, rtc_init},
    {nullptr, "Initialise console log", ALWAYS, console_log_init},
    {nullptr, nullptr, ALWAYS, decide_master_mode},
    {"LEDI", "Initialize the LEDs", ALWAYS, led_init},
    {"SWCH", "Initialize the Ethernet switches and transceivers", ALWAYS, [] {
       netcfg_load(true);
       switch_init();
     }},
    {"NETW", "Initializing network", ALWAYS, start_network},
    {"PROT", "Initialize the protocol task", NOT_IN_UPGRADE, prot_task_init},
    {"SER", "Initialize the serial tasks", NOT_IN_UPGRADE, serTasksInit},
    {"ETH", "Initialize the ethernet tasks", NOT_IN_UPGRADE, ethInit},
    {nullptr, nullptr, ALWAYS, [] { CLogger::Instance().Start(); }},
    {"PCI", "Initialize onboard PCI", ALWAYS, [] {
       machine_check_disable();
       mpc8250_pci_init();
       machine_check_enable();
     }},
    {nullptr, "Initialize ioxpt", ALWAYS, ioxpt_init},
    {"FSH", "Init file system handler", ALWAYS, fs_init},
    {"FSS", "Init file systems", ALWAYS, fs_mount_boot},
    {"MDIN", "Init media", ALWAYS, iomedia_start},
    {"SII", "Init SII0680", ALWAYS, sii0680_attach},
    {"MDAT", "Attach media", ALWAYS, [] {
       media_attach_slot(0);
       media_attach_slot(1);
     }},
    {"FTPD", "Initialize FTPD", ALWAYS, [] { ftp_server_start(FTP_PRIORITY); }},
    {"TELN", "Initialize the telnet server", ALWAYS, [] { telnet_console_init(TELNET_PRIORITY); }},
    {"SAGT", "Initialize the SNMP agent task", ALWAYS, snmp_start},
    {"FPGI", "Initialize the FPGA Interrupts", NOT_IN_UPGRADE, frame_sync_init},
    {"RED", "Initialize Redundancy", ALWAYS, redundancy_start},
    {"MENU", "Initialize the user menu", ALWAYS, user_menu_init},
    {"MtCF", "Mounting compact flash disk...", NOT_IN_UPGRADE, [] {
       media_wait_mounted();
       puts("Done mounting compact flash.");
     }},
    {"CfMgr", nullptr, NOT_IN_UPGRADE, configManagerInit},
    {nullptr, nullptr, ALWAYS, [] {
       buzzer_beep(READY_BEEP_MS);
       show_product_name();
       mark_init_main_done();
     }},
};
// clang-format on

bool applies(When when) {
  if (when == WITH_SERVICE_JUMPER) return board_input_active(INPUT_SERVICE_JUMPER);
  return when == ALWAYS || !upgrade_mode;
}

}  // namespace

int init_main(void* /*unused*/) {
  for (const Step& step : STEPS) {
    if (!applies(step.when)) continue;
    if (step.code != nullptr) display_show_message(step.code);
    if (step.line != nullptr) puts(step.line);
    step.work();
  }
  background_loop();
}

}  // namespace zmx
