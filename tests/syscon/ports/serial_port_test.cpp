// A COM port of the core across the restart of its protocol, as the peer on the line sees it.
#include "syscon/ports/serial_port.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>

#include "board/serial/serial_ports.h"
#include "control/ports/serial_lines.h"
#include "syscon/protocol/protocol_manager.h"
#include "syscon/talvex/talvex_sc_protocol.h"
#include "tests/support/board.h"
#include "tests/support/serial_client.h"

namespace zmx::test {
namespace {

std::string tally(int destination) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), ".AV%03d,000", destination);
  return text.data();
}

class CoreSerialPort : public testing::Test {
 protected:
  static constexpr int BAUD = 38400;

  CoreSerialPort() {
    s1.line().SetFormat({.baud = BAUD});
    board.Run([&] {
      CPlatformServices::Init();
      CPlatformServices::SetInControl(true);
      serSetInControl(true);
      serial_port_bind(1, {.baud = BAUD, .data_bits = 8, .stop_bits = 1});
      config.SetDefaults();
      devices.Init();
      manager.Init(&config, &devices, nullptr);
      manager.Adopt(protocol);
      Start();
    });
  }

  // As each configuration of the core begins.
  void Start() {
    ASSERT_TRUE(port.Open(TPortType::COM1, BAUD, 8, false));
    ASSERT_EQ(manager.AllocProtocol(protocol.type()), &protocol);
    protocol.Init(&port, &manager);
    protocol.AllowNoSource = true;
    manager.AddProtocol(&protocol, &port);
    manager.Start();
  }

  // As each ends.
  void Stop() {
    manager.Shutdown();
    port.Shutdown();
  }

  Board board;
  SerialClient s1{board, "S1"};
  CSerialPort port;
  CScConfig config;
  CManagedDeviceTable devices;
  CProtocolManager manager;
  CTalvexScProtocol protocol;
};

// A peer would read a line cut short, with the next start's ".P" on its end, as one line.
TEST_F(CoreSerialPort, FinishesTheLineItWasSendingBeforeItStartsAgain) {
  EXPECT_EQ(s1.ReadLine(), ".P");
  s1.Send(".IV1-576\r");
  board.RunFor(20ms);  // The protocol has filled the port's ring, and the line has carried a little of it.
  board.Run([&] {
    Stop();
    Start();
  });

  std::istringstream received(s1.ReadAll());
  std::string line;
  int tallies = 0;
  while (std::getline(received, line, '\r') && line != ".P") {
    ASSERT_EQ(line, tally(tallies + 1));
    ++tallies;
  }
  EXPECT_EQ(line, ".P") << "after " << tallies << " tallies";
  EXPECT_GT(tallies, 0);
  EXPECT_FALSE(std::getline(received, line, '\r')) << line;
}

}  // namespace
}  // namespace zmx::test
