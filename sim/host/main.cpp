// zmx-sim: the command line.
#include <arpa/inet.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "sim/host/control_socket.h"
#include "sim/host/simulator.h"

namespace sim {
namespace {

constexpr int EXIT_BAD_USAGE = 2;

// Both controllers' addresses must be loopback ones, so that nothing listens beyond this machine.
IpAddress parse_loopback(const std::string& text) {
  in_addr parsed{};
  const IpAddress address = inet_pton(AF_INET, text.c_str(), &parsed) == 1 ? ntohl(parsed.s_addr) : 0;
  if (address <= ip_address(127, 0, 0, 0) || address >= ip_address(127, 255, 255, 254))
    throw std::invalid_argument("--address must be a loopback address such as 127.0.1.1, not \"" + text +
                                '"');
  return address;
}

// What the command line gives, before its parts are checked together.
struct CommandLine {
  SimulatorOptions options;
  // These three stay text while parsing; `run` converts them afterwards, and only when the
  // simulator itself is to start.
  std::string mode = "slave";
  std::string address = "127.0.1.1";
  std::string speed = "1";
  std::vector<std::string> command;
};

// Returns the subcommand `ctl`.
CLI::App& describe(CLI::App& app, CommandLine& line) {
  // The options are bound by reference, so `line` must outlive the parsing.
  SimulatorOptions& options = line.options;
  app.get_formatter()->column_width(24);
  // Given to the program and to `ctl` alike, both filling the same field, so `--state` may stand
  // before or after the word `ctl`.
  const auto add_state = [&](CLI::App& to) {
    to.add_option("--state", options.state, "Where the frame's memories live (default ./frame-state)")
        ->option_text("DIR");
  };
  add_state(app);
  app.add_option("--config", options.config,
                 "Files for the compact flash at first start (default examples/studio)")
      ->option_text("DIR");
  app.add_option("--mode", line.mode, "The mode strap (default slave)")
      ->check(CLI::IsMember({"slave", "master"}))
      ->option_text("slave|master");
  app.add_option("--controllers", options.frame.controllers, "Controllers in the frame (default 2)")
      ->check(CLI::Range(1, 2))
      ->option_text("1|2");
  app.add_option("--frames", options.frame.frames, "Frames of cards (default 1)")
      ->check(CLI::Range(1, 2))
      ->option_text("1|2");
  app.add_flag("--upgrade", options.frame.upgrade, "Start only the network, file and management services");
  app.add_option("--seed", options.frame.seed, "Moves every interrupt to another place (default 1)")
      ->option_text("N");
  app.add_option("--address", line.address, "The top controller's loopback address (default 127.0.1.1)")
      ->option_text("IP");
  app.add_option("--tap", options.tap, "Join the rear uplink to this existing TAP device instead")
      ->option_text("NAME");
  app.add_option("--speed", line.speed, "Simulated seconds a second (default 1)")->option_text("N|max");
  app.add_flag("--headless", options.headless,
               "Leave the terminal alone; otherwise it is the top serial console");
  app.footer(
      "At first start the FTP login is taken from ZMX_FTP_USER (default operator) and ZMX_FTP_PASSWORD\n"
      "(default: a random one, printed once).");

  CLI::App& ctl = *app.add_subcommand("ctl", "Act on the running frame's hardware");
  add_state(ctl);
  // A vector takes all the remaining words, so a command's arguments arrive with it.
  ctl.add_option("COMMAND", line.command, "One of those below")->required()->option_text(" ");
  ctl.footer(command_help());
  return ctl;
}

int run(int argc, char** argv) {
  CommandLine line;
  // The firmware image is looked for beside the executable itself, so the working directory does
  // not matter.
  line.options.image = std::filesystem::read_symlink("/proc/self/exe").replace_filename("zmx-fc.so");
  line.options.config = ZMX_STUDIO;
  CLI::App app("Runs the ZMX frame controller's firmware in a simulated router frame.", "zmx-sim");
  const CLI::App& ctl = describe(app, line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& request) {
    return app.exit(request);
  } catch (const CLI::ParseError& error) {
    // Turned into the type that `main` answers with the exit status for bad usage.
    throw std::invalid_argument(error.what());
  }

  SimulatorOptions& options = line.options;
  // `ctl` uses only the state folder and the command; a wrong `--address` or `--speed` beside it
  // goes unnoticed.
  if (ctl.parsed()) {
    std::cout << send_command(options.state, line.command);
  } else {
    options.frame.master_mode = line.mode == "master";
    options.loopback = parse_loopback(line.address);
    options.speed = parse_speed(line.speed);
    run_simulator(options);
  }
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace sim

int main(int argc, char** argv) {
  try {
    return sim::run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "zmx-sim: " << error.what() << '\n';
    // The exception's type picks the status: `std::invalid_argument` means a mistake on the
    // command line and gives 2, anything else gives `EXIT_FAILURE`.
    return dynamic_cast<const std::invalid_argument*>(&error) != nullptr ? sim::EXIT_BAD_USAGE : EXIT_FAILURE;
  }
}
