#include "startup/init_main.h"

#include "board/card_state.h"
#include "board/display.h"
#include "kernel/print.h"
#include "startup/background_loop.h"

namespace zmx {
namespace {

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
    // flash_init, bf_init

    // CLRF

    // NVRM

    // BACK

    // FPGA

    // BUZI

    // SRAM

    // RTC

    // console log

    // master-mode decision

    // LEDI

    // SWCH

    // NETW

    // PROT

    // SER

    // ETH

    // CLogger::Start

    // PCI, ioxpt

    // FSH, FSS

    // MDIN, SII, MDAT

    // FTPD, TELN

    // SAGT

    // FPGI

    // RED

    // MENU

    // MtCF

    // CfMgr

    {nullptr, nullptr, ALWAYS, [] {
       // buzzer_beep

       // show_product_name

       mark_init_main_done();
     }},
};
// clang-format on

bool applies(When when) {
  if (when == WITH_SERVICE_JUMPER) return false;  // board_input_active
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
