// A terminal on a controller's serial console. It keeps what was printed, without the carriage returns.
#pragma once

#include <string>
#include <string_view>

#include "sim/board/controller.h"

namespace zmx::test {

class Console : sim::Pinned {
 public:
  Console(sim::Engine& engine, sim::Controller& controller);

  // Since the last `Clear`.
  std::string_view text() const { return std::string_view(history_).substr(cleared_); }
  bool Contains(std::string_view part) const { return text().find(part) != std::string_view::npos; }
  size_t Count(std::string_view part) const;
  void Clear() { cleared_ = history_.size(); }

  const std::string& history() const { return history_; }

  // Runs the frame until `text()` has the part. False when the limit passed first.
  [[nodiscard]] bool WaitFor(std::string_view part, sim::Time limit = std::chrono::seconds(10));

  void Type(std::string_view keys);

 private:
  sim::Engine& engine_;
  sim::Controller& controller_;
  std::string history_;
  size_t cleared_ = 0;
};

}  // namespace zmx::test
