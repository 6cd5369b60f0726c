#include "sim/host/terminal.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace sim {
namespace {

// Empty at the end of the input.
std::string read_some(int descriptor) {
  std::array<char, 256> buffer;
  const ssize_t count = read(descriptor, buffer.data(), buffer.size());
  return {buffer.data(), static_cast<size_t>(std::max<ssize_t>(count, 0))};
}

}  // namespace

PseudoTerminal::PseudoTerminal(Poller& poller, std::filesystem::path link, InputHandler on_input)
    : link_(std::move(link)),
      master_(checked(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), "pseudo-terminal")),
      input_(poller, master_.get(),
             [this, on_input = std::move(on_input)] { on_input(read_some(master_.get())); }) {
  checked(unlockpt(master_.get()), "pseudo-terminal");
  const std::string device = ptsname(master_.get());
  slave_ = Descriptor(checked(open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), device));
  termios mode{};
  tcgetattr(slave_.get(), &mode);
  cfmakeraw(&mode);
  tcsetattr(slave_.get(), TCSANOW, &mode);

  std::filesystem::create_directories(link_.parent_path());
  std::filesystem::remove(link_);
  std::filesystem::create_symlink(device, link_);
}

PseudoTerminal::~PseudoTerminal() {
  std::error_code ignored;
  std::filesystem::remove(link_, ignored);
}

void PseudoTerminal::Write(char byte) {
  if (write(master_.get(), &byte, 1) == 1) return;
  DiscardUnread();
  std::ignore = write(master_.get(), &byte, 1);
}

Keyboard::Keyboard(Poller& poller, InputHandler on_input)
    : input_(poller, STDIN_FILENO, [this, on_input = std::move(on_input)] {
        std::string keys = read_some(STDIN_FILENO);
        input_.Pause(keys.empty());
        // The card's menus end a line with a carriage return and erase with a backspace.
        std::ranges::replace(keys, '\n', '\r');
        std::ranges::replace(keys, '\x7F', '\b');
        on_input(keys);
      }) {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) {
    input_.Pause(true);  // In the background, touching the terminal would stop the program.
    return;
  }
  original_ = mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_cc[VMIN] = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

Keyboard::~Keyboard() {
  if (original_) tcsetattr(STDIN_FILENO, TCSANOW, &*original_);
}

}  // namespace sim
