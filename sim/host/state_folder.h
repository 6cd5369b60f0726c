// The folder in which a frame's memories live. One simulator uses it at a time. Its calls throw
// std::runtime_error with one line that says what is wrong.
#pragma once

#include <filesystem>
#include <functional>

#include "sim/board/controller.h"
#include "sim/engine/descriptor.h"

namespace sim {

class StateFolder {
 public:
  explicit StateFolder(std::filesystem::path path);

  bool IsNew() const;

  // Both slots, so that a second controller can be added at a later start.
  void Provision(const std::function<Memories(Slot)>& factory) const;

  // What the card writes goes straight into the files.
  Memories Open(Slot slot) const;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Of(Slot slot) const { return path_ / slot_name(slot); }

 private:
  std::filesystem::path path_;
  Descriptor lock_;
};

}  // namespace sim
