// The example studio with its controller strapped as master, so that the system-controller core runs.
#pragma once

#include <gmock/gmock.h>

#include <cstdio>
#include <map>

#include "sim/peers/host.h"
#include "tests/support/frame.h"

namespace zmx::test {

// The core starts last, and then reads the router's tallies.
inline constexpr sim::Time CORE_START = 3s;

// With more settings on its port 4000.
inline Setup master(const std::string& settings = "") {
  Setup setup = one_controller({.options = {.master_mode = true}});
  change_file(setup, "system00.kvml", "TcpPort = 4000", "TcpPort = 4000 " + settings);
  return setup;
}

// With these ports, and no others but the fixed one.
inline Setup master_with_ports(const Lines& ports, const std::string& mode = "bridge") {
  Setup setup = master();
  std::string text = "obj ConfigSettings() { systemMode = " + mode + " } obj KnownPorts() {\n";
  for (size_t n = 0; n < ports.size(); ++n)
    text += "obj Port(" + std::to_string(n + 1) + ") { " + ports[n] + " }\n";
  setup.files["system00.kvml"] = text + "}\n";
  return setup;
}

// Asks on the client's connection, and returns whether the core then started again.
inline bool reconfigure(Frame& frame, Client& client) {
  frame.console().Clear();
  client.SendLine(".#12");
  return frame.console().WaitFor("Protocol Manager - Start requested", 20s);
}

class Studio : public Frame {
 public:
  explicit Studio(const Setup& setup = master()) : Frame(setup) {
    RunUntilReady();
    RunFor(CORE_START);
  }
  Client Open(u16 port = 25) { return Connect(top(), port); }
};

struct Exchange {
  std::string request;
  Lines replies;
};

// The last source that the lines name for each output of level V.
inline std::map<int, int> last_tallies(const std::string& received) {
  std::map<int, int> tallies;
  for (size_t at = received.find(".UV"); at != std::string::npos; at = received.find(".UV", at + 1)) {
    int output = 0;
    int source = 0;
    if (std::sscanf(received.c_str() + at, ".UV%d,%d", &output, &source) == 2) tallies[output] = source;
  }
  return tallies;
}

inline void converse(Client& client, const std::vector<Exchange>& exchanges) {
  for (const auto& [request, replies] : exchanges) {
    client.SendLine(request);
    EXPECT_EQ(client.ReadLines(150ms), replies) << request;
  }
}

}  // namespace zmx::test
