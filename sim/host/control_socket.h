// How `zmx-sim ctl` reaches the running simulator: a socket in the state folder, one command to a connection.
#pragma once

#include <filesystem>
#include <list>
#include <memory>

#include "sim/engine/descriptor.h"
#include "sim/engine/engine.h"
#include "sim/host/commands.h"
#include "sim/host/poller.h"

namespace sim {

class ControlServer final : Poller::Source {
 public:
  ControlServer(Poller& poller, const std::filesystem::path& state_folder, Bench& bench);
  ~ControlServer() override;

 private:
  struct Caller {
    Descriptor socket;
    size_t ticket = 0;
  };

  void Prepare() override;
  void Dispatch() override;
  void Serve(Descriptor socket);

  std::filesystem::path path_;
  Bench& bench_;
  Descriptor listener_;
  size_t ticket_ = 0;
  std::list<Caller> callers_;  // Those whose command has not arrived yet.
};

// Returns what the command printed, once it is done. Throws std::runtime_error when it is not.
std::string send_command(const std::filesystem::path& state_folder, const std::vector<std::string>& words);

}  // namespace sim
