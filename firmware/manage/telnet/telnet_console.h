// The serial console over TCP port 23, for one client at a time. It has no menu of its own: the client sees
// what the console prints and types into the console's input. Runs as the thread "SerIOd".
#pragma once

namespace zmx {

void telnet_console_init(int priority);

}  // namespace zmx
