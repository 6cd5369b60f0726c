// The two menus that look into the FPGA: the versions, and any register by its word index.
#include "base/numbers.h"
#include "base/version.h"
#include "board/address_map.h"
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"
#include "router/take/timing_planes.h"

namespace zmx {
namespace {

constexpr Register<u32> FPGA_VERSION = fpga_word(17);
constexpr u32 VERSION_BITS = 0x3FF;  // In hundredths.
constexpr Register<u32> SCRATCH_REGISTERS[] = {fpga_word(22), fpga_word(23), fpga_word(24), fpga_word(25)};

constexpr u32 INDEX_BITS = 0xFFFF;
constexpr size_t INDEX_LENGTH = 9;
constexpr size_t ASSIGNMENT_LENGTH = 19;

void show_fpga_version() {
  const u32 version = fpga.Read(FPGA_VERSION) & VERSION_BITS;
  printf("F/W ver. %u.%u\n", version / 100, version % 100);
}

void show_scratch_registers() {
  puts("Scratch Register Dump");
  int number = 0;
  for (const Register<u32> scratch : SCRATCH_REGISTERS)
    printf("Scratch Register %d = 0x%04x\n", ++number, fpga.Read(scratch));
}

constexpr MenuItem VERSION_ITEMS[] = {
    {"View Software Version", [] { printf("S/W ver. %u.%u %s\n", VERSION_MAJOR, VERSION_MINOR, BUILD_TAG); }},
    {"View FPGA Information", show_fpga_version},
    {"View FPGA Scratch Registers", show_scratch_registers},
    {"View Timing Plane Configuration", print_timing_planes},
};

// Moves `text` past the number and the one separator, of any kind, that may follow it.
std::optional<u32> take_hex(const char*& text) {
  const char* const start = text;
  const u32 number = strtoul(start, &text, 16);
  if (text == start) return std::nullopt;
  if (*text != '\0') ++text;
  return number;
}

void read_register() {
  const Answer answer = ask_text("Enter the FPGA Register to Read (in HEX) > ", INDEX_LENGTH);
  const char* text = answer.c_str();
  const std::optional<u32> number = take_hex(text);
  if (!number) return print_invalid();

  const u32 index = *number & INDEX_BITS;
  printf("Register 0x%x = 0x%x\n", index, fpga.Read(fpga_word(index)));
}

void write_register() {
  const Answer answer =
      ask_text("Enter Register and the Value to Write (XXXX,XXXX in HEX) > ", ASSIGNMENT_LENGTH);
  const char* text = answer.c_str();
  const std::optional<u32> number = take_hex(text);
  const std::optional<u32> value = take_hex(text);
  if (!number || !value) return print_invalid();

  const u32 index = *number & INDEX_BITS;
  const u32 before = fpga.Read(fpga_word(index));
  fpga.Write(fpga_word(index), *value);
  printf("Register 0x%x was 0x%x, but is now 0x%x (you asked for 0x%x)\n", index, before,
         fpga.Read(fpga_word(index)), *value);
}

constexpr MenuItem REGISTER_ITEMS[] = {
    {"Read FPGA register", read_register},
    {"Write FPGA register", write_register},
};

}  // namespace

constexpr Menu VERSIONS_MENU = {"Runtime Statistics - Engineering Only", VERSION_ITEMS};
constexpr Menu FPGA_MENU = {"FPGA", REGISTER_ITEMS};

}  // namespace zmx
