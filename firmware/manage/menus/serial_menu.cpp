// "Serial Port Setup": the line settings of S1-S4 for the next start. Each port's menu edits a copy, which
// is loaded afresh whenever the list of ports is drawn.
#include "board/address_map.h"
#include "board/card_state.h"
#include "control/ports/port_ids.h"
#include "control/ports/serial_lines.h"
#include "kernel/print.h"
#include "manage/menus/prompts.h"
#include "manage/menus/tree.h"

namespace zmx {
namespace {

constexpr Register<u32> INTERRUPT_TEST = fpga_word(0x7DF);  // Byte offset 0x1F7C.

constexpr menu_choice BAUD_RATES[] = {{9600, "9600"},   {14400, "14400"}, {19200, "19200"},
                                      {38400, "38400"}, {57600, "57600"}, {115200, "115200"}};
constexpr menu_choice DATA_BITS[] = {{7, "7"}, {8, "8"}};
constexpr menu_choice PARITIES[] = {{LineSettings::NO_PARITY, "None"},
                                    {LineSettings::EVEN_PARITY, "Even"},
                                    {LineSettings::ODD_PARITY, "Odd "}};
constexpr menu_choice STOP_BITS[] = {{1, "1"}, {2, "2"}};
constexpr menu_choice STANDARDS[] = {{0, "RS 232"}, {1, "RS 422"}};

std::array<SerialSettings, PORT_S4> copies;

SerialSettings& copy_of(u32 port) { return copies[port - PORT_S1]; }

void load_copies() {
  for (u32 port = PORT_S1; port <= PORT_S4; ++port) copy_of(port) = serial_settings_load(port);
}

void show_port(u32 port) {
  if (port <= PORT_S2) {
    printf("Testing IRQ%u\n", port);
    fpga.Write(INTERRUPT_TEST, port);
  }
  menu_print_border();
  if (master_mode) {
    puts(" Serial port settings not available in Master mode");
  } else {
    const auto& [line, standard] = copy_of(port);
    printf(" Baud Rate:    %d\n", line.baud);
    printf(" Data Bits:    %d\n", line.data_bits);
    printf(" Parity:       %s\n", menu_choice_text(PARITIES, line.parity));
    printf(" Stop Bits:    %d\n", line.stop_bits);
    printf(" Standard:     %s\n", menu_choice_text(STANDARDS, standard));
  }
  menu_print_border();
}

void show_all_ports() {
  if (master_mode) {
    puts("Menu item not valid in Master mode");
    return;
  }
  puts("        Baud    Data   Stop");
  puts("Port    Rate    Bits   Bits   Parity   Standard");
  puts("****   ******   ****   ****   ******   ********");
  for (u32 port = PORT_S1; port <= PORT_S4; ++port) {
    const auto& [line, standard] = copy_of(port);
    printf("%4u   %6u   %4u   %4u     %s     %s\n", port, line.baud, line.data_bits, line.stop_bits,
           menu_choice_text(PARITIES, line.parity), menu_choice_text(STANDARDS, standard));
  }
}

void pick(u32& setting, const char* heading, std::span<const menu_choice> choices) {
  setting = menu_pick(heading, choices).value_or(setting);
}

template <u32 PORT>
constexpr MenuItem PORT_ITEMS[] = {
    {"Set baud rate", [] { pick(copy_of(PORT).line.baud, "Select baud rate:", BAUD_RATES); }},
    {"Set number of data bits",
     [] { pick(copy_of(PORT).line.data_bits, "Select number of data bits:", DATA_BITS); }},
    {"Set parity", [] { pick(copy_of(PORT).line.parity, "Select parity:", PARITIES); }},
    {"Set number of stop bits",
     [] { pick(copy_of(PORT).line.stop_bits, "Select number of stop bits:", STOP_BITS); }},
    {"Set standard", [] { pick(copy_of(PORT).standard, "Select standard:", STANDARDS); }},
};

template <u32 PORT>
constexpr Menu port_menu(const char* title) {
  return {title, PORT_ITEMS<PORT>, [] { show_port(PORT); },
          [] { return report_save(serial_settings_save(PORT, copy_of(PORT))); }};
}

constexpr Menu PORT_1_MENU = port_menu<PORT_S1>("Serial Port 1 Setup");
constexpr Menu PORT_2_MENU = port_menu<PORT_S2>("Serial Port 2 Setup");
constexpr Menu PORT_3_MENU = port_menu<PORT_S3>("Serial Port 3 Setup");
constexpr Menu PORT_4_MENU = port_menu<PORT_S4>("Serial Port 4 Setup");

constexpr MenuItem ITEMS[] = {
    &PORT_1_MENU, &PORT_2_MENU, &PORT_3_MENU, &PORT_4_MENU, {"Show all setups", show_all_ports},
};

}  // namespace

constexpr Menu SERIAL_MENU = {"Serial Port Setup", ITEMS, load_copies};

}  // namespace zmx
