// The console pages of the route store and of the active configuration.
#include "kernel/print.h"
#include "net/address.h"
#include "router/cards/zmx_router.h"
#include "router/flink/straps.h"

namespace zmx {
namespace {

constexpr u16 OUTPUTS_PER_ROW = MAX_ZMXIO_OUTPUTS;

// Indexed by the stored redundancy word, so the order must follow its values: 0 prints MM and 5
// prints AS.
constexpr const char* MODE_LETTERS[] = {"MM", "MR", "MS", "AM", "AR", "AS"};
// Indexed by the configuration's redundantXpts, so a new mode needs its name at the matching
// place.
constexpr const char* REDUNDANT_XPTS_NAMES[] = {"No", "Manual", "Auto"};

constexpr u32 MONITORS_ON_OLDER_CARDS = 2;

// Prints 18 outputs to a row and leaves each cell to the caller. A cell must fill four columns,
// its trailing space included, to stay in line with the others. Rows are labelled from 1, so the
// second starts with 0019.
template <typename PrintCell>
void print_output_table(PrintCell print_cell) {
  puts("Output 1   2   3   4   5   6   7   8   9  10  11  12  13  14  15  16  17  18");
  for (u16 first = 0; first < MAX_ZMX_TOTAL_OUTPUTS; first += OUTPUTS_PER_ROW) {
    printf("%04d: ", first + 1);
    for (u16 output = first; output < first + OUTPUTS_PER_ROW; ++output) print_cell(output);
    putchar('\n');
  }
}

void print_monitors(const CZMXFrameConfig& config) {
  const bool quad = config.GetMonitorCardType() == CZMXFrameConfig::MONITOR_CARD_ZMX4MON;
  printf(" - Monitor Card Type= [%s]\n", quad ? "ZMX4MON" : "Rev2 or RevC");
  // Older cards have two monitors, so the loop stops there and does not print entries that are of
  // no use to them.
  for (u32 n = 0; n < (quad ? MAX_ZMX_MONITORS : MONITORS_ON_OLDER_CARDS); ++n) {
    printf(" - Output Monitor %d = %d\n", n + 1, config.GetOutputMonitorDest(n) + 1);
    printf(" - Input Monitor %d  = %d\n", n + 1, config.GetInputMonitorDest(n) + 1);
  }
}

}  // namespace

void CZMXRouter::PrintRouteTable() {
  print_output_table([this](u16 output) {
    u16 source = 0;
    // A failed lookup prints 000, and a source of 17 prints 018.
    if (!GetOutputState(output, LEVEL_BIT_VIDEO, &source)) source = NO_SOURCE;
    printf("%03d ", static_cast<u16>(source + 1));  // No source wraps to 0.
  });
}

void CZMXRouter::PrintRedundancyTable() {
  print_output_table([this](u16 output) {
    u16 mode = 0;
    // The range is tested before the word is used as an index; 6 or more prints dashes, as does a
    // failed lookup.
    const bool known = GetOutputState(output, LEVEL_BIT_REDUNDANCY, &mode) && mode < std::size(MODE_LETTERS);
    printf("%-3s ", known ? MODE_LETTERS[mode] : "---");
  });
}

void CZMXRouter::PrintLockTable() {
  print_output_table([this](u16 output) {
    u16 locked = 0;
    // A failed lookup looks the same as an output that is not locked.
    printf("%s ", GetDestLock(output, &locked) && locked != 0 ? " X " : "---");
  });
}

void CZMXRouter::PrintOutputPriority() const {
  constexpr char PRIORITY = 'P';
  constexpr char ORDINARY = 'O';
  printf("Key : %c = Priority %c = Ordinary\n", PRIORITY, ORDINARY);
  puts("Output 1  2  3  4  5  6  7  8  9  10 11 12 13 14 15 16 17 18");
  for (u16 first = 0; first < MAX_ZMX_TOTAL_OUTPUTS; first += OUTPUTS_PER_ROW) {
    // The label is the number of outputs before the row. Added to the column heading it gives the
    // output's number from 1: row 18, column 3 is output 21.
    printf("%6d", first);
    for (u16 output = first; output < first + OUTPUTS_PER_ROW; ++output)
      printf(" %c ", IsPriorityOutput(output) ? PRIORITY : ORDINARY);
    putchar('\n');
  }
}

void CZMXRouter::PrintConfig() const {
  const CZMXFrameConfig& config = GetActiveConfig();
  puts("ZMX Config:");
  printf(" - Inputs = %d\n", config.InputSize);
  printf(" - Outputs = %d\n", config.OutputSize);
  printf(" - Monitor Card = %s\n", config.monitorCard ? "True" : "False");
  if (config.monitorCard) print_monitors(config);
  // A mode without a name leaves the line out, instead of reading past the table.
  if (config.redundantXpts < std::size(REDUNDANT_XPTS_NAMES))
    printf(" - Redundant XPTS = %s\n", REDUNDANT_XPTS_NAMES[config.redundantXpts]);
  printf(" - Frames = %d\n", config.subFrameCount);
  printf(" - Config Checksum = %x\n", config.GetChecksum());
  printf("Controller Address :%d\n", fpga_controller_address_word());
  printf("Frame Address\t   :%d\n", own_frame_);
  // The temporary text lives until the end of the statement, so its pointer holds for the whole
  // printf call but must not be kept.
  printf("Config Gateway : %s\n", dotted_quad(config.cardGateway).c_str());
}

void CZMXRouter::PrintXptFanMode() const {
  constexpr char RULE[] = " ------------------------------------------------ ";
  const XptFanPresets presets = GetXptFanPresets();
  puts(RULE);
  printf("Current Fan Mode: ");
  // Both branches yield an int, which lets the conditional stand as a statement. `puts` ends the
  // line itself, while the printf text needs its own newline.
  presets.mode != 0 ? puts("Auto speed control mode") : printf("Fixed speed %d%%\n", presets.speed);
  printf("Current Target Temperature = %d\n", presets.target_temperature);
  puts(RULE);
}

}  // namespace zmx
