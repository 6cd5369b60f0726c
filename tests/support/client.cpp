/*
 * Lets a test hold a conversation over a simulated TCP connection. Each read runs the engine until
 * its condition holds or time is up, then takes bytes from the connection; what lies behind them
 * stays for the next read.
 */
#include "tests/support/client.h"

#include "sim/peers/tcp_connection.h"

namespace zmx::test {

void Client::Send(std::string_view bytes) { connection_->Send(bytes); }

std::string Client::ReadThrough(std::string_view text, sim::Time limit) {
  size_t found = std::string::npos;
  engine_->RunUntil(
      [&] {
        // Also stops when the connection has ended, as no more text can come.
        return (found = connection_->received().find(text)) != std::string::npos || connection_->ended();
      },
      limit);
  return found != std::string::npos ? connection_->Take(found + text.size()) : "";
}

std::string Client::ReadLine(sim::Time limit) {
  const std::string line = ReadThrough(line_end_, limit);
  return line.substr(0, line.find(line_end_));
}

std::string Client::Ask(std::string_view line, sim::Time limit) {
  SendLine(line);
  return ReadLine(limit);
}

std::string Client::ReadAll(sim::Time quiet) {
  std::string all;
  // The quiet time starts again after each arrival.
  while (engine_->RunUntil([this] { return !connection_->received().empty(); }, quiet))
    all += connection_->Take();
  return all;
}

Lines Client::ReadLines(sim::Time quiet) {
  const std::string all = ReadAll(quiet);
  std::vector<std::string> lines;
  // A last line without an end is kept whole, and the step then passes the end of the text.
  for (size_t start = 0; start < all.size(); start += lines.back().size() + line_end_.size())
    lines.push_back(all.substr(start, all.find(line_end_, start) - start));
  return lines;
}

}  // namespace zmx::test
