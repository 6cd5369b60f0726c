/*
 * Runs the system from one main thread. ScInit prepares the managers once; then each round loads
 * the configuration, starts the ports and protocols, and polls the console until a reconfiguration
 * is requested. The round ends by shutting everything down and reloading, and the next starts from
 * the files again. ScRequestReconfigure only refuses console sends and leaves a flag for the main
 * thread, which does the work.
 */
#include "syscon/sc_main.h"

#include "kernel/critical_section.h"
#include "router/config/config_manager.h"
#include "syscon/console/sc_console.h"
#include "syscon/sc_system.h"
#include "syscon/talvex/talvex_router_protocol.h"
#include "syscon/talvex/talvex_sc_protocol.h"
#include "syscon/tlink/hosted_protocol.h"
#include "syscon/tlink/slave_sc_protocol.h"
#include "syscon/tlink/tmc_router_protocol.h"

namespace zmx {
namespace {

constexpr int MAIN_PRIORITY = 26;
constexpr int POLL_MS = 100;
constexpr size_t TLINK_LINES = 4;
constexpr size_t TALVEX_PORTS = 10;  // One for each ASCII port that a configuration may start.
constexpr char CONFIG_FOLDER[] = "[cflash]/";

constinit CScConfig config;  // Apart, so that its megabytes need no constructor.
CPanelPool panel_pool;
// Declared after the two objects it is given, as objects in one file are constructed in order.
CScSystem the_core{config, panel_pool};
kthread sc_main_thread_rec;

std::array<CTalvexScProtocol, TALVEX_PORTS> talvex_protocols;
CTalvexRouterProtocol router_protocol;
std::array<CTlinkHostedProtocol, TLINK_LINES> hosted_protocols;
std::array<CTlinkSlaveScProtocol, TLINK_LINES> slave_protocols;
std::array<CTmcRouterProtocol, TLINK_LINES> tmc_protocols;

void ScInit(CScSystem& core) {
  CPlatformServices::InitBoardAddress();
  // The devices and names are set up before the protocol manager is handed their addresses.
  core.devices.Init();
  core.names.Init();
  core.protocols.Init(&core.config, &core.devices, &core.names);
  // The protocols stay in the arrays above; this only makes them known to the manager, once for
  // all rounds.
  for (CProtocol& protocol : talvex_protocols) core.protocols.Adopt(protocol);
  core.protocols.Adopt(router_protocol);
  for (CProtocol& protocol : hosted_protocols) core.protocols.Adopt(protocol);
  for (CProtocol& protocol : slave_protocols) core.protocols.Adopt(protocol);
  for (CProtocol& protocol : tmc_protocols) core.protocols.Adopt(protocol);
  core.ports.Init();
  ScDebugFlags |= 1 << SC_DEBUG_CONFIGURATION;
}

// A file that is missing or broken leaves the defaults, or what came before the fault.
void ScLoadConfiguration(CScSystem& core) {
  core.device_map.Reset();
  core.device_map.SetBasePath(CONFIG_FOLDER);
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Loading system name-tables...\n");
  core.names_parser.Init(CONFIG_FOLDER, "sysnames.kvml", core.names.GetSystemNames());
  core.names_parser.Init(CONFIG_FOLDER, "disnames.kvml", core.names.GetDisplayNames());
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Loading config...\n");
  core.config_parser.Init(CONFIG_FOLDER, core.config);
  // Copied, so it must wait until the parser has filled the configuration.
  core.protocols.table().systemMode = core.config.systemMode;
  core.panels.Init(&core.device_map);
  core.routers.Init();

  ScStartFixedTalvexPort(core);
  ScStartVirtualRouter(core);
  // Ports and protocols come before the devices, which are attached by looking up a protocol.
  // Router 0 is looked up after discovery, which may be what loads it, and Start comes last, when
  // the protocols have their devices.
  ScStartPortsAndProtocols(core);
  ScDiscoverDevices(core);
  core.protocols.SetLocalRouter(core.routers.FindById(0));
  core.protocols.Start();
}

bool ScTakeReconfigureRequest(CScSystem& core) {
  // Reading and clearing in one step keeps a request that arrives in between from being lost.
  const CriticalSection critical;
  return std::exchange(core.reconfigure_requested, false);
}

// A peer that has stopped reading may be holding up any thread that takes, the self test's included.
void ScShutdown(CScSystem& core) {
  core.ports.RefuseAllSends();
  ScConsoleStopTest();
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Shutting down protocol manager\n");
  // The protocols stop before the ports they use are released.
  core.protocols.Shutdown();
  sc_debug_printf(SC_DEBUG_CONFIGURATION, "Shutting down port manager\n");
  core.ports.ReleaseAll();
  core.devices.Reset();
  core.routers.ReleaseAll();
}

[[noreturn]] int ScMainThread(void* /*unused*/) {
  ScInit(the_core);
  ScConsoleInit(&the_core.protocols);
  for (;;) {
    ScLoadConfiguration(the_core);
    // A request is noticed at the next pass, so after about 100 ms plus the time the console
    // takes.
    while (!ScTakeReconfigureRequest(the_core)) {
      CPlatformServices::Sleep(POLL_MS);
      ScConsolePoll();
    }
    ScShutdown(the_core);
    configManagerReload();
    // Lifts the refusal that ScRequestReconfigure set, now that the old round is over.
    ScConsoleRefuseSends(false);
  }
}

}  // namespace

CScSystem& ScSystem() { return the_core; }

void ScStart() {
  kthread_create_default_stack(&sc_main_thread_rec, "SC-220K Main", MAIN_PRIORITY, ScMainThread, nullptr);
}

// The main thread may be waiting for a console client that has stopped reading.
void ScRequestReconfigure() {
  // Must come before the flag. The other way round, the main thread could finish the round and
  // lift the refusal first, and the console would then stay refused.
  ScConsoleRefuseSends(true);
  the_core.reconfigure_requested = true;
}

}  // namespace zmx
