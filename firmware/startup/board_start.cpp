#include "startup/board_start.h"

#include <algorithm>
#include <array>
#include <span>

#include "arch/exceptions.h"
#include "arch/mpc8270.h"
#include "base/c_string.h"
#include "base/numbers.h"
#include "base/version.h"
#include "board/address_map.h"
#include "board/card_state.h"
#include "board/display.h"
#include "board/panel/board_inputs.h"
#include "board/watchdog.h"
#include "kernel/boot_environment.h"
#include "kernel/clocks.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/print.h"
#include "kernel/scheduler.h"
#include "kernel/time_base.h"
#include "kernel/trace.h"
#include "startup/init_main.h"
#include "storage/ata/mpc8250_pci.h"

namespace zmx {
namespace {

constexpr std::array<const char*, 7> REVISION_TEXTS = {"1", "A", "B", "C", "D", "E", "F"};
constexpr int LAST_EARLY_REVISION = 5;

// An early board comes up with the register block where later ones have their flash.
constexpr RegisterBlock early_internal_registers{0xF0000000};
constexpr Register<u32> IMMR{0x101A8};
constexpr u32 EARLY_FLASH_WINDOW = 0x2000000;
constexpr u32 FLASH_WINDOW = 0x10000000;

constexpr u32 DEFAULT_MEMORY_SIZE = 33'292'288;
constexpr u32 LEAST_FREE_MEMORY = 0x100000;  // For the page table and the first stacks.
constexpr u32 INPUT_CLOCK_HZ = 200'000'000;
constexpr u32 INPUT_CLOCK_DIVIDER = 3;
constexpr u32 BUS_CLOCKS_PER_TICK = 4;
constexpr u32 SHOW_CLOCK_TURNS = 20'000'000;
constexpr int INIT_PRIORITY = 27;

constexpr std::array<const char*, 1> PRODUCTS = {PRODUCT_NAME};

kthread init_thread;

// 0 when it is not given, and the next number after the table's for one that is newer than this image.
int read_board_revision() {
  const char* const text = getenv("BRDREV");
  if (text == nullptr) return 0;
  const auto* found =
      std::ranges::find_if(REVISION_TEXTS, [&](const char* known) { return strcasecmp(text, known) == 0; });
  return static_cast<int>(found - REVISION_TEXTS.begin()) + 1;
}

void move_internal_registers() {
  cpu::map_device_block(INTERNAL_BASE);
  early_internal_registers.Write(IMMR, INTERNAL_BASE);
}

u32 read_memory_size() {
  const char* const text = getenv("_MEMSIZE");
  const u32 size = text != nullptr ? strtoul(text, nullptr, 0) : 0;
  const bool plausible =
      size >= cpu::image_end() + LEAST_FREE_MEMORY + RESERVED_AT_TOP_OF_MEMORY && size <= INTERNAL_BASE;
  return plausible ? size : DEFAULT_MEMORY_SIZE;
}

void read_arguments(std::span<const char* const> arguments) {
  for (size_t i = 1; i < arguments.size(); ++i)
    if (strcmp(arguments[i], "upgrade") == 0) upgrade_mode = true;
}

void print_banner(int revision) {
  constexpr char RULE[] = "*************************************************************";
  puts("");
  puts(RULE);
  puts("ZMX-FC APPLICATION CODE");
  puts("Frame controller of the ZMX video router");
  printf("Version %d.%02d %s  Date: %s\n", VERSION_MAJOR, VERSION_MINOR, BUILD_TAG, BUILD_DATE);
  printf("Built by %s.\n", "USER");
  puts(RULE);
  puts("");
  puts("Starting init_main()");
  space_dump_all();
  printf("board_rev = %d\n", revision);
}

void show_bus_clock() {
  BoundedString<4> text;
  text.Format("F%03u", bus_clock_hz / 1'000'000 % 1000);
  display_show_message(text.c_str());
  cpu::spin(SHOW_CLOCK_TURNS);
}

bool product_check() {
  const char* const value = bootenv_find("PROD");
  if (value == nullptr) {
    puts("ERROR\nERROR: PROD environment variable not set.");
    puts("PROD should be set to one of the following:");
    for (const char* name : PRODUCTS) printf("  %s\n", name);
    return false;
  }
  const BoundedString<31> product(value);
  printf("PROD=%s\n", product.c_str());
  if (std::ranges::any_of(PRODUCTS, [&](const char* name) { return product == name; })) {
    puts("Product check OK.");
    return true;
  }
  puts("ERROR");
  for (const char* name : PRODUCTS)
    printf("ERROR: PROD is \"%s\", expecting \"%s\".\n", product.c_str(), name);
  return false;
}

[[noreturn]] void halt_on_wrong_product() {
  puts("ERROR: software/hardware mismatch.");
  puts("System halted.");
  display_show_message("PERR");
  cpu::halt();
}

void read_board_identity() {
  if (const char* revision = bootenv_find("BRDREV")) {
    board_revision_text.Assign(revision);
    printf("BRDREV=%s\n", board_revision_text.c_str());
  } else {
    printf("BRDREV=%s (default)\n", board_revision_text.c_str());
  }
  if (const char* build = bootenv_find("BRDBLD")) {
    printf("BRDBLD=%d\n", atoi(build));
  } else {
    printf("BRDBLD=%d (default)\n", 0);
  }
}

}  // namespace

void board_prepare(int argc, const char* const* argv) {
  const int revision = read_board_revision();
  const bool early_board = revision <= LAST_EARLY_REVISION;
  if (early_board) move_internal_registers();
  watchdog_init();

  const u32 memory_size = read_memory_size();
  board_resource_map_init(memory_size, early_board ? EARLY_FLASH_WINDOW : FLASH_WINDOW);
  read_arguments({argv, static_cast<size_t>(argc)});
  board_clock_init(INPUT_CLOCK_HZ, INPUT_CLOCK_DIVIDER);
  tb_set_frequency(bus_clock_hz / BUS_CLOCKS_PER_TICK);  // The console times its waits.
  cninit(CONSOLE_POLLED, 0);
  watchdog_kick();

  print_banner(revision);
  watchdog_kick();
  display_init();
  display_show_message("INIT");
  show_bus_clock();
  bootenv_print();
  watchdog_kick();

  if (!product_check()) halt_on_wrong_product();
  watchdog_kick();
  read_board_identity();
  if (const char* mask = bootenv_find("TRACE")) trace_mask = strtoul(mask, nullptr, 0);

  mpc8250_pci_dump_inbound();
  watchdog_kick();
  board_inputs_init();
  watchdog_kick();

  rtx_init(tb_frequency(), memory_size);
}

void create_init_thread() { kthread_create_initial(&init_thread, "init", INIT_PRIORITY, init_main, nullptr); }

void board_start(int argc, const char* const* argv) {
  board_prepare(argc, argv);
  create_init_thread();
  puts("starting the kernel");
  rtx_start();
}

}  // namespace zmx
