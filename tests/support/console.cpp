/*
 * Collects a controller's serial output as it is printed, and searches it for tests.
 */
#include "tests/support/console.h"

#include "sim/board/console_uart.h"

namespace zmx::test {

Console::Console(sim::Engine& engine, sim::Controller& controller)
    : engine_(engine), controller_(controller) {
  controller.console().OnOutput([this](char byte) {
    if (byte != '\r') history_ += byte;
  });
}

size_t Console::Count(std::string_view part) const {
  size_t count = 0;
  // Continues behind each match, so matches do not overlap: "aa" counts twice in "aaaa".
  for (size_t at = text().find(part); at != std::string_view::npos; at = text().find(part, at + part.size()))
    ++count;
  return count;
}

bool Console::WaitFor(std::string_view part, sim::Time limit) {
  size_t searched = 0;
  const auto arrived = [&] {
    // Goes back by the length of the part, which may have arrived in two pieces.
    const size_t from = searched - std::min(searched, part.size());
    searched = text().size();
    return text().find(part, from) != std::string_view::npos;
  };
  return engine_.RunUntil(arrived, limit);
}

void Console::Type(std::string_view keys) { controller_.console().Type(keys); }

}  // namespace zmx::test
