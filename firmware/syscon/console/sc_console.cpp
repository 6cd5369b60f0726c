/*
 * Defines the core's menus as constant tables and runs them on two terminals, one on a null port
 * and one on the TCP server socket. ScConsoleInit stores the protocol manager that the handlers
 * use, so it must come before ScConsolePoll. Handlers run inside that poll, on its caller's
 * thread, and get each answer as text; the helpers at the top check it for yes or no and for
 * ranges. Both terminals share the one self test, its settings and the trace flags.
 */
#include "syscon/console/sc_console.h"

#include "base/char_class.h"
#include "base/numbers.h"
#include "syscon/console/self_test.h"
#include "syscon/console/status_pages.h"
#include "syscon/debug_flags.h"
#include "syscon/ports/server_socket.h"
#include "syscon/sc_main.h"

namespace zmx {
namespace {

constexpr int CONSOLE_TCP_PORT = 2000;
constexpr u32 FLAG_BITS = 32;

CProtocolManager* protocols;
CAcceptServer accept_server;
CConsoleServerSocket server_socket;
CNullPort null_port;
std::array<ScMenuPort, 2> menu_ports;
ScSelfTest self_test;
ScSelfTest::Settings test_settings;

// ---- Answers ----

bool says_yes(ScMenuPort& port, const char* value) {
  // Only the first letter counts: "yes" passes as Y, while an empty answer draws the complaint and
  // counts as no.
  const int letter = toupper(*value);
  if (letter != 'Y' && letter != 'N') port.ScConsolePrintf("Invalid entry, must be y/n\n");
  return letter == 'Y';
}

// From 1 to the highest.
std::optional<u32> number_in(ScMenuPort& port, const char* value, u32 highest, const char* complaint) {
  // A negative number wraps to a large one: "-1" becomes 4294967295 and fails the upper limit.
  // Text without a number gives 0 and fails the lower one.
  const auto number = static_cast<u32>(atoi(value));
  if (number >= 1 && number <= highest) return number;
  port.ScConsolePrintf("%s", complaint);
  return std::nullopt;
}

std::optional<u32> level_in(ScMenuPort& port, const char* value) {
  const std::optional<u32> number =
      number_in(port, value, SC_MAX_LEVELS, "Error: Incorrect level number!\n\r");
  // The user counts levels from 1 and the core from 0: "8" gives level 7, and "9" has been
  // refused.
  return number ? std::optional(*number - 1) : std::nullopt;
}

// ---- Headings ----

void head_main(ScMenuPort& port, const char* /*value*/) {
  port.ScConsolePrintf("NOTE: In all menus, changes made will only take\n\r");
  port.ScConsolePrintf("effect if you select \"Save and Exit\"\n\n\n\r");
}

void print_warning(ScMenuPort& port) {
  port.ScConsolePrintf("NOTE: This option should only be used under the\n\r");
  port.ScConsolePrintf("supervision of Vorlix technical support staff.\n\n");
}

void head_engineering(ScMenuPort& port, const char* /*value*/) {
  print_warning(port);
  port.ScConsolePrintf("\n");
}

void head_logging(ScMenuPort& port, const char* /*value*/) {
  print_warning(port);
  port.ScConsolePrintf("Logged Items\n");
  // The number printed for an item is the bit number that the trace items of this menu ask for.
  for (u32 n = 0; n < std::size(ScDebugCategoryNames); ++n)
    port.ScConsolePrintf(" Log Item %d [%s] = %d\n", n, ScDebugCategoryNames[n], ScDebugFlags >> n & 1);
  port.ScConsolePrintf("\n\n\n");
}

void head_test(ScMenuPort& port, const char* /*value*/) {
  port.ScConsolePrintf("Self Test:\n\r");
  port.ScConsolePrintf("  - XPTs to send = %d\n\r", test_settings.count);
  // The level is held from 0 but shown from 1, the way it is entered.
  port.ScConsolePrintf("  - Test level number = %d\n\r\n\r", test_settings.level + 1);
}

// ---- Menus ----

// clang-format off
constexpr ScMenu MONITORING[] = {
    {"Show route table", "Enter level [1-X] > ", [](ScMenuPort& port, const char* value) {
       // When there is no level, level_in has already printed the complaint.
       if (const std::optional<u32> level = level_in(port, value)) print_route_table(port, protocols->table(), *level);
     }},
    {"Show system protocols", nullptr, [](ScMenuPort& port, const char*) { print_system_protocols(port, *protocols); }},
    {"Show managed devices", nullptr, [](ScMenuPort& port, const char*) {
       print_managed_devices(port, protocols->devices());
     }},
};

// Stop Test only requests the stop: to wait for the thread here would hold up the polling of both
// terminals.
constexpr ScMenu TEST_MODE[] = {
    {"Start Test", "WARNING: This will change route table & send XPT take to attached devices\nRun self test [y/n] > ",
     [](ScMenuPort& port, const char* value) {
       // Start takes the settings by value, so a change made in this menu during a test applies to
       // the next run.
       if (says_yes(port, value)) self_test.Start(*protocols, test_settings, port);
     }},
    {"Stop Test", nullptr, [](ScMenuPort&, const char*) { self_test.RequestStop(); }},
    {"Set number of XPTs to send", "Enter XPT count (max dest) > ", [](ScMenuPort& port, const char* value) {
       const std::optional<u32> count = number_in(port, value, SC_MAX_DESTS, "Error: Incorrect XPT count!\n\r");
       // A refused entry keeps the earlier count.
       test_settings.count = count.value_or(test_settings.count);
     }},
    {"Set route level number", "Enter level number (1-X) > ", [](ScMenuPort& port, const char* value) {
       test_settings.level = level_in(port, value).value_or(test_settings.level);
     }},
};

// Router Test Mode has a prompt and a handler as well as items. Items decide first in Choose, so
// it opens as a menu, with head_test as its heading.
constexpr ScMenu ENGINEERING[] = {
    {"Reboot Card", "Reboot Card? [y/n] > ", [](ScMenuPort& port, const char* value) {
       if (!says_yes(port, value)) return;
       port.ScConsolePrintf("Rebooting...\n");
       CPlatformServices::Reboot();
     }},
    {"Reconfigure", "Reconfigure Card? [y/n] > ", [](ScMenuPort& port, const char* value) {
       if (says_yes(port, value)) ScRequestReconfigure();
     }},
    // These three do nothing on this board.
    {"Show card details"},
    {"Enable card buzzer"},
    {"Show CPU processes"},
    {"Router Test Mode", "> ", head_test, TEST_MODE},
};

constexpr ScMenu LOGGING[] = {
    {"Disable all trace output", nullptr, [](ScMenuPort&, const char*) { ScDebugFlags = 0; }},
    {"Enable Trace Item", "Enter bit number 0 - x > ", [](ScMenuPort&, const char* value) {
       // A shift by 32 or more is undefined, so larger numbers are ignored; a negative one wraps
       // and is ignored too.
       if (const auto bit = static_cast<u32>(atoi(value)); bit < FLAG_BITS) ScDebugFlags |= 1u << bit;
     }},
    {"Disable Trace Item", "Enter bit number 0 - x > ", [](ScMenuPort&, const char* value) {
       ScDebugFlags &= ~(1u << static_cast<u32>(atoi(value)) % FLAG_BITS);
     }},
};

constexpr ScMenu MAIN_ITEMS[] = {
    {"Monitoring", nullptr, nullptr, MONITORING},
    {"Engineering", "> ", head_engineering, ENGINEERING},
    {"Logging - Engineering Only", "> ", head_logging, LOGGING},
};
// clang-format on

constexpr ScMenu MAIN_MENU{"Main Menu", "> ", head_main, MAIN_ITEMS};

}  // namespace

void ScConsoleInit(CProtocolManager* manager) {
  protocols = manager;
  server_socket.InitResources();
  accept_server.SetServerPort(CONSOLE_TCP_PORT);
  accept_server.AddClient(&server_socket);
  accept_server.Start();
  server_socket.Init(CONSOLE_TCP_PORT);

  const CPlatformServices::VersionString version = CPlatformServices::GetVersionString();
  menu_ports[0].ScMenuInit(&null_port, &MAIN_MENU, SC_TITLE, version.c_str());
  menu_ports[1].ScMenuInit(&server_socket, &MAIN_MENU, SC_TITLE, version.c_str());
}

void ScConsolePoll() {
  // A terminal takes at most one key in each round, so a busy one cannot keep the other waiting.
  for (ScMenuPort& port : menu_ports) port.ScMenuRun();
}

// Unlike the menu's Stop Test, this blocks the caller until the test thread has ended.
void ScConsoleStopTest() { self_test.Stop(); }
void ScConsoleRefuseSends(bool refuse) { server_socket.RefuseSends(refuse); }

}  // namespace zmx
