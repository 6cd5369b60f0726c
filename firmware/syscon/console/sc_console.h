// The core's own console, on TCP port 2000: its menus and its self test. For the core's main thread.
#pragma once

#include "syscon/protocol/protocol_manager.h"

namespace zmx {

void ScConsoleInit(CProtocolManager* manager);
void ScConsolePoll();

// Returns once the self test makes no more takes.
void ScConsoleStopTest();

// From any thread; see `IStreamPortIO::RefuseSends`.
void ScConsoleRefuseSends(bool refuse);

}  // namespace zmx
