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

// False when the entry was abandoned.
bool ask_until_valid(auto& setting, const NumberField& field, const char* prompt) {
  const std::optional<int> number = insist_on_number(field, prompt);
  if (number) setting = static_cast<u16>(*number);
  return number.has_value();
}

void set_chop() {
  if (!menu_confirm("This will change the live route to a specified output")) return;
  ChopSettings chop;
  const bool complete =
      ask_until_valid(chop.period_frames, ANY_NUMBER, "Enter time period in frames: ") &&
      ask_until_valid(chop.reference, ANY_NUMBER, "Enter switching reference (1 = 50Hz, 2 = 60Hz): ") &&
      ask_until_valid(chop.destination, OUTPUT, "Enter output number (1..n): ") &&
      ask_until_valid(chop.source_one, SOURCE, "Enter source one (1..n): ") &&
      ask_until_valid(chop.source_two, SOURCE, "Enter source two (1..n): ");
  if (!complete) return;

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
