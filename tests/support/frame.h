// The fixture of system tests: a whole frame in simulated time, seen from its ports and its cards.
// A panic on either console fails the test, unless it was expected; a failed test prints the consoles.
#pragma once

#include <array>
#include <optional>

#include "sim/frame/factory.h"
#include "sim/frame/frame.h"
#include "tests/support/client.h"
#include "tests/support/console.h"

namespace sim {
class Host;
}

namespace zmx::test {

using namespace std::chrono_literals;
using sim::Slot;
using sim::u16;
using sim::u32;
using sim::u8;

// The files of examples/studio.
sim::Files studio_files();

struct Setup {
  sim::FrameOptions options = {};
  sim::Files files = studio_files();                       // For both compact flashes.
  std::function<void(Slot, sim::Memories&)> prepare = {};  // Changes what the factory made.
  bool power_on = true;
};

// The setup with its top controller alone, which starts in half the time.
inline Setup one_controller(Setup setup = {}) {
  setup.options.controllers = 1;
  return setup;
}

// Replaces the first `from` in one of its files. The test fails if there is none.
void change_file(Setup& setup, const std::string& name, std::string_view from, std::string_view to);

class Frame : public sim::Frame {
 public:
  // Just switched on: no simulated time has passed.
  explicit Frame(const Setup& setup = {});
  ~Frame();

  // Run until a controller is in control and the cards are loaded and quiet.
  static Frame Started(const Setup& setup = {}) { return {setup, UntilReady{}}; }
  void RunUntilReady();

  Console& console(Slot slot = Slot::TOP) { return *consoles_.at(static_cast<size_t>(slot)); }
  void ExpectPanic() { panic_expected_ = true; }

  // A peer on a network, made at first use. The default has the address of the machine behind the uplink.
  sim::Host& host(u8 number = 250, sim::Network network = sim::BACKPLANE_B);

  // Fails the test unless the connection is accepted within ten seconds.
  Client Connect(const sim::Controller& controller, u16 port) { return Connect(controller, port, host()); }
  Client Connect(const sim::Controller& controller, u16 port, sim::Host& from);

 protected:
  Frame(const Setup& setup, const ImageSource& images);
  static std::unique_ptr<sim::Image> LoadableImage(Slot slot);

 private:
  struct UntilReady {};
  Frame(const Setup& setup, UntilReady /*unused*/) : Frame(setup) { RunUntilReady(); }

  std::array<std::optional<Console>, 2> consoles_;
  std::map<sim::IpAddress, std::shared_ptr<sim::Host>> hosts_;
  bool panic_expected_ = false;
};

}  // namespace zmx::test
