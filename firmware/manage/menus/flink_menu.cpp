// "F-Link Information": the link's pages, and the switches of the two jobs that make takes by themselves.
#include "kernel/critical_section.h"
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "router/flink/link.h"
#include "router/take/exercisers.h"

namespace zmx {
namespace {

constexpr u32 OUTPUT_TEST_PERIOD_MS = 500;

constexpr size_t DIGITS = 4;
constexpr NumberField ANY_NUMBER = {DIGITS, 0, 9999};
constexpr NumberField OUTPUT = {DIGITS, 1, MAX_ZMX_TOTAL_DESTS};
constexpr NumberField SOURCE = {DIGITS, 1, MAX_ZMX_TOTAL_INPUTS};

void toggle_output_test() {
  if (menu_confirm("This will change most router outputs"))
    output_test_period_ms = output_test_period_ms == 0 ? OUTPUT_TEST_PERIOD_MS : 0;
}

u16 insist_on_number(const NumberField& field, const char* prompt) {
  printf("%s", prompt);
  for (;;) {
    if (const auto number = read_number(field)) return static_cast<u16>(*number);
    printf("invalid, try again > ");
  }
}

void set_chop() {
  if (!menu_confirm("This will change the live route to a specified output")) return;
  ChopSettings chop;
  chop.period_frames = insist_on_number(ANY_NUMBER, "Enter time period in frames: ");
  chop.reference = insist_on_number(ANY_NUMBER, "Enter switching reference (1 = 50Hz, 2 = 60Hz): ");
  chop.destination = insist_on_number(OUTPUT, "Enter output number (1..n): ");
  chop.source_one = insist_on_number(SOURCE, "Enter source one (1..n): ");
  chop.source_two = insist_on_number(SOURCE, "Enter source two (1..n): ");

  const CriticalSection all_at_once;
  chop_settings = chop;
}

constexpr MenuItem ITEMS[] = {
    {"F-Link card information", print_flink_card_info},
    {"Reset F-Link card information", reset_flink_card_info},
    {"F-Link statistics", flink_print_stats},
    {"Toggle Chop State", toggle_output_test},
    {"Chop Source", set_chop},
};

}  // namespace

constexpr Menu FLINK_MENU = {"F-Link Information", ITEMS};

}  // namespace zmx
