// The system-controller core of master mode. Its thread, "SC-220K Main", builds it once, and then loads the
// configuration and runs it until a reconfiguration is asked for, again and again.
#pragma once

namespace zmx {

inline constexpr char SC_TITLE[] = "ZMX-SC";

// Creates the thread. Once, when the router has its routes.
void ScStart();

// From any thread. It takes effect within 100 ms.
void ScRequestReconfigure();

}  // namespace zmx
