/*
 * Runs one round: sources enter their descriptors in a fresh list, `ppoll` waits on it, and each
 * source finds its result by index.
 */
#include "sim/host/poller.h"

namespace sim {

size_t Poller::Source::Want(int descriptor, short events) {
  poller_.wanted_.push_back({.fd = descriptor, .events = events, .revents = 0});
  return poller_.wanted_.size() - 1;
}

bool Poller::Poll(std::chrono::nanoseconds patience) {
  wanted_.clear();
  const size_t count = sources_.size();  // One that is added meanwhile has wanted nothing yet.
  for (size_t i = 0; i < count; ++i) sources_[i]->Prepare();
  const timespec timeout{.tv_sec = patience / 1s, .tv_nsec = (patience % 1s).count()};
  // An interrupted wait gives -1, which counts as nothing ready.
  const int ready = ppoll(wanted_.data(), wanted_.size(), &timeout, nullptr);
  for (size_t i = 0; i < count; ++i) sources_[i]->Dispatch();
  return ready > 0;
}

}  // namespace sim
