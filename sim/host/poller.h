// Where the simulator meets the host's file descriptors: one `poll` between stretches of simulated time.
#pragma once

#include <poll.h>

#include <functional>

#include "sim/engine/types.h"

namespace sim {

class Poller : Pinned {
 public:
  // Takes part in every round for as long as it lives.
  class Source : Pinned {
   public:
    explicit Source(Poller& poller) : poller_(poller) { poller.sources_.push_back(this); }
    virtual ~Source() { std::erase(poller_.sources_, this); }

   protected:
    friend class Poller;
    virtual void Prepare() = 0;   // Calls `Want`.
    virtual void Dispatch() = 0;  // Calls `Got`. It must not destroy a source.

    // Returns the ticket for `Got`.
    size_t Want(int descriptor, short events);
    short Got(size_t ticket) const { return poller_.wanted_[ticket].revents; }

   private:
    Poller& poller_;
  };

  // Waits at most so long on the wall clock, then lets every source act. True when anything was ready.
  bool Poll(std::chrono::nanoseconds patience);

 private:
  std::vector<Source*> sources_;
  std::vector<pollfd> wanted_;
};

// Calls back while one descriptor has input.
class InputWatch final : public Poller::Source {
 public:
  InputWatch(Poller& poller, int descriptor, std::function<void()> on_input)
      : Source(poller), descriptor_(descriptor), on_input_(std::move(on_input)) {}

  void Pause(bool paused) { paused_ = paused; }

 private:
  void Prepare() override { ticket_ = Want(paused_ ? -1 : descriptor_, POLLIN); }
  void Dispatch() override {
    if (Got(ticket_) != 0) on_input_();
  }

  int descriptor_;
  std::function<void()> on_input_;
  size_t ticket_ = 0;
  bool paused_ = false;
};

}  // namespace sim
