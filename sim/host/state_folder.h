// The folder in which a frame's memories live. One simulator uses it at a time. Its calls throw
// std::runtime_error with one line that says what is wrong. A first start that fails before `Commit` leaves
// no trace, so that the next start is a first start again.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "sim/board/controller.h"
#include "sim/engine/descriptor.h"

namespace sim {

class StateFolder {
 public:
  explicit StateFolder(std::filesystem::path path);
  ~StateFolder();

  bool IsNew() const;

  // Both slots, so that a second controller can be added at a later start. They are written under other
  // names, which `Open` maps until `Commit` gives them their own.
  void Provision(const std::function<Memories(Slot)>& factory);
  void Commit();

  // What the card writes goes straight into the files.
  Memories Open(Slot slot) const;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Of(Slot slot) const { return path_ / slot_name(slot); }

 private:
  std::filesystem::path Unfinished(Slot slot) const { return Of(slot) += ".new"; }

  std::filesystem::path path_;
  std::vector<std::filesystem::path> made_;  // The folders that this start made, innermost first.
  Descriptor lock_;
  bool provisional_ = false;
};

}  // namespace sim
