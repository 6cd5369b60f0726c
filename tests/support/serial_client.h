// A terminal at the far end of a serial line. Its calls run the frame while they wait.
//
//   SerialClient s1(frame, "S1");
//   EXPECT_EQ(s1.Ask(".SV12,5"), ".UV012,005");
#pragma once

#include <string>
#include <string_view>

#include "sim/board/serial_line.h"
#include "sim/frame/frame.h"

namespace zmx::test {

class SerialClient : sim::Pinned {
 public:
  static constexpr sim::Time PATIENCE = std::chrono::seconds(2);

  // "S1"-"S5", "T1"-"T4", "FT1" or "FT2". The slot matters for S5, FT1 and FT2, which each card has to
  // itself.
  SerialClient(sim::Frame& frame, std::string_view line, sim::Slot slot = sim::Slot::TOP);
  ~SerialClient();

  void Send(std::string_view bytes) { line_.Send(bytes); }

  // Lines end in a carriage return, which is not returned. Empty when none came in time.
  std::string ReadLine(sim::Time limit = PATIENCE);
  std::string Ask(std::string_view line, sim::Time limit = PATIENCE);

  // Everything that arrives until all is sent and nothing has arrived for so long.
  std::string ReadAll(sim::Time quiet = std::chrono::milliseconds(500));

  sim::SerialLine& line() { return line_; }

 private:
  sim::Frame& frame_;
  sim::SerialLine& line_;
  std::string received_;
};

}  // namespace zmx::test
