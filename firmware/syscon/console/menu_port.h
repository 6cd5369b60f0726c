// One terminal of the core's console: its line editor, and its place in the menus. The core's main thread
// polls it, so it never waits for a key, and takes one at each poll.
#pragma once

#include <optional>

#include "base/bounded_string.h"
#include "syscon/ports/port_io.h"

namespace zmx {

class ScMenuPort;

// A menu has items; anything else is an action.
struct ScMenu {
  const char* name;
  const char* prompt = nullptr;  // A menu's last line, or an action's question.

  // An action gets the answer to its question; a menu's is called to add to its heading.
  void (*handler)(ScMenuPort& port, const char* value) = nullptr;
  std::span<const ScMenu> items = {};
};

class ScMenuPort {
 public:
  void ScMenuInit(IStreamPortIO* stream, const ScMenu* root, const char* title, const char* version);
  void ScMenuRun();

  // From any thread. A line feed goes out as carriage return and line feed; at most 255 characters.
  [[gnu::format(printf, 2, 3)]] void ScConsolePrintf(const char* format, ...);

 private:
  using Line = BoundedString<24>;

  void ScConsolePutc(char character) { ScConsolePrintf("%c", character); }
  void ScConsoleFlush() { stream_->Flush(); }
  std::optional<char> ScConsoleGetc();
  std::optional<Line> ScConsoleReadLine(char key);

  void StartAfresh();
  void Show();
  void Choose(Line choice);
  void RunAction(char key);

  IStreamPortIO* stream_ = nullptr;
  const char* title_ = nullptr;
  BoundedString<30> version_;

  std::array<const ScMenu*, 10> path_{};
  size_t depth_ = 0;
  bool shown_ = false;
  const ScMenu* action_ = nullptr;  // The one that waits for its answer.
  Line line_;
};

}  // namespace zmx
