// "Video path self test". The operator counts inputs and outputs from 1, the tests from 0.
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "router/cards/self_tests.h"
#include "router/config/frame_limits.h"

namespace zmx {
namespace {

constexpr NumberField INPUT = {.length = 3, .lowest = 1, .highest = MAX_ZMX_TOTAL_INPUTS};
constexpr NumberField OUTPUT = {.length = 7, .lowest = 1, .highest = MAX_ZMX_TOTAL_OUTPUTS};

u16 input_a = 0;
u16 input_b = 1;

void show() {
  puts("WARNING: Running video route test will change ALL video outputs!");
  printf("Input A = %d, Input B = %d\n", input_a + 1, input_b + 1);
}

void set_input(u16& input, const char* prompt) {
  if (const auto number = ask_number(INPUT, "%s", prompt)) input = static_cast<u16>(*number - 1);
}

std::optional<u16> ask_output(const char* prompt) {
  printf("%s", prompt);
  if (const auto number = read_number(OUTPUT)) return static_cast<u16>(*number - 1);
  print_refusal("Output out of range!");
  return std::nullopt;
}

void run_fast_test() {
  CZMXRouter* const router = published_router();
  if (router != nullptr && menu_confirm("This will change all router outputs"))
    video_path_test(*router, input_a, input_b, /*stopOnVideoError=*/false);
}

void run_full_test() {
  CZMXRouter* const router = published_router();
  if (router == nullptr) return;
  const std::optional<u16> first = ask_output("Enter the start output number (1-X) > ");
  if (!first) return;
  const std::optional<u16> last = ask_output("Enter the end output number (1-X) > ");
  if (last && menu_confirm("This will change router outputs"))
    system_mapping_test(*router, input_a, input_b, *first, *last);
}

constexpr MenuItem ITEMS[] = {
    {"Set input A", [] { set_input(input_a, "Enter the input number (A) > "); }},
    {"Set input B", [] { set_input(input_b, "Enter the input number (B) > "); }},
    {"Run fast output test", run_fast_test},
    {"Run full output test", run_full_test},
};

}  // namespace

constexpr Menu SELF_TEST_MENU = {"Video path self test", ITEMS, show};

}  // namespace zmx
