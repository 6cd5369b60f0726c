// The fixture of the tests with real programs: zmx-sim as a process, on a state folder and loopback addresses
// of its own, and a shell in which to run its clients.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "sim/engine/descriptor.h"

namespace zmx::test {

struct ShellResult {
  int status;
  std::string output;  // Standard output and standard error.
};

// Runs a bash command, for a minute at most.
ShellResult shell(const std::string& command);

// Moves this process, and so all that it starts, into a new network namespace that holds only the loopback
// device and the TAP device TAP_DEVICE with the host's address, 10.10.0.250/24. Fails the test if it cannot.
inline constexpr char TAP_DEVICE[] = "zmx0";
void enter_network_namespace();

class Simulator {
 public:
  static constexpr char FTP_USER[] = "operator";
  static constexpr char FTP_PASSWORD[] = "only-for-tests";

  // Returns once it has said "ready".
  explicit Simulator(const std::string& options = "");
  ~Simulator();

  void Kill();  // A power cut.
  void Start(const std::string& options = "");

  // In its folder, with $TOP and $BOTTOM set to the controllers' addresses, zmx-sim on the path, and
  // ./frame-state as the state folder.
  ShellResult Shell(const std::string& command) const;

  // What the command prints. Fails the test unless it succeeds.
  std::string Ctl(const std::string& command) const;

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& greeting() const { return greeting_; }  // All that it printed up to "ready".
  std::string Address(int controller = 0) const;

 private:
  std::filesystem::path folder_;
  pid_t process_ = -1;
  sim::Descriptor output_;
  std::string greeting_;
};

}  // namespace zmx::test
