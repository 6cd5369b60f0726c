/*
 * Collects what a serial line delivers while simulated time runs, and cuts lines from that buffer
 * or takes it whole. What follows a returned line stays for the next call.
 */
#include "tests/support/serial_client.h"

#include <utility>

namespace zmx::test {

SerialClient::SerialClient(sim::Frame& frame, std::string_view line, sim::Slot slot)
    : frame_(frame), line_(frame.serial(line, slot)) {
  line_.OnReceive([this](sim::u8 byte) { received_.push_back(static_cast<char>(byte)); });
}

// The callback holds a pointer to this client, and the line outlives it.
SerialClient::~SerialClient() { line_.OnReceive({}); }

std::string SerialClient::ReadLine(sim::Time limit) {
  if (!frame_.RunUntil([&] { return received_.find('\r') != std::string::npos; }, limit)) return {};
  std::string line = received_.substr(0, received_.find('\r'));
  received_.erase(0, line.size() + 1);
  return line;
}

std::string SerialClient::Ask(std::string_view line, sim::Time limit) {
  Send(std::string(line) + '\r');
  return ReadLine(limit);
}

std::string SerialClient::ReadAll(sim::Time quiet) {
  for (bool busy = true; busy;) {
    const size_t before = received_.size();
    // Read before time runs, so bytes still waiting to go out earn another quiet period.
    busy = line_.unsent() != 0;
    frame_.RunFor(quiet);
    busy = busy || received_.size() != before;
  }
  return std::exchange(received_, {});
}

}  // namespace zmx::test
