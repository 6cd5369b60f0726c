// A TCP client that talks in lines. Its calls run the frame while they wait.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/engine/engine.h"

namespace sim {
class TcpConnection;
}

namespace zmx::test {

using Lines = std::vector<std::string>;

class Client {
 public:
  static constexpr sim::Time PATIENCE = std::chrono::seconds(2);

  Client(sim::Engine& engine, std::shared_ptr<sim::TcpConnection> connection)
      : engine_(&engine), connection_(std::move(connection)) {}

  // "\r" unless changed.
  void SetLineEnd(std::string_view line_end) { line_end_ = line_end; }

  void Send(std::string_view bytes);
  void SendLine(std::string_view line) { Send(std::string(line) + line_end_); }

  // The next line without its end; empty when none came in time.
  std::string ReadLine(sim::Time limit = PATIENCE);
  std::string Ask(std::string_view line, sim::Time limit = PATIENCE);

  // Everything up to and including the text; empty when it did not come in time.
  std::string ReadThrough(std::string_view text, sim::Time limit = PATIENCE);

  // Everything that arrives until nothing has for so long.
  std::string ReadAll(sim::Time quiet = std::chrono::milliseconds(500));
  Lines ReadLines(sim::Time quiet = std::chrono::milliseconds(500));

  sim::TcpConnection& connection() { return *connection_; }

 private:
  sim::Engine* engine_;
  std::shared_ptr<sim::TcpConnection> connection_;
  std::string line_end_ = "\r";
};

}  // namespace zmx::test
