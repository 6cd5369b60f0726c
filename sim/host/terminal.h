// The host's ends of the frame's serial ports: pseudo-terminals, and the terminal that runs the program.
#pragma once

#include <termios.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "sim/engine/descriptor.h"
#include "sim/host/poller.h"

namespace sim {

using InputHandler = std::function<void(std::string_view bytes)>;

// A raw pseudo-terminal, with a symbolic link to it for as long as it lives.
class PseudoTerminal : Pinned {
 public:
  PseudoTerminal(Poller& poller, std::filesystem::path link, InputHandler on_input);
  ~PseudoTerminal();

  // Never waits. When nobody reads, old output makes room for new.
  void Write(char byte);
  void DiscardUnread() { tcflush(slave_.get(), TCIFLUSH); }

 private:
  std::filesystem::path link_;
  Descriptor master_;
  Descriptor slave_;  // Held open, so that programs can come and go without a hang-up.
  InputWatch input_;
};

// Standard input, key by key and without echo. Ctrl-C keeps its meaning.
class Keyboard : Pinned {
 public:
  Keyboard(Poller& poller, InputHandler on_input);
  ~Keyboard();

 private:
  std::optional<termios> original_;
  InputWatch input_;
};

}  // namespace sim
