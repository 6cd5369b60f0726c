/*
 * Runs one console terminal as a state machine that takes at most one key per poll. A key either
 * edits the line being typed or, as a carriage return, hands the finished line to the menu on show
 * or to the action that waits for an answer. path_ and depth_ hold the way down from the root, and
 * shown_ tells whether the menu must be printed again. ScMenuInit must come before the first poll,
 * because it sets the stream and the root menu.
 */
#include "syscon/console/menu_port.h"

#include <utility>

#include "base/bytes.h"
#include "base/char_class.h"
#include "base/numbers.h"

namespace zmx {
namespace {

constexpr size_t LONGEST_CHOICE = 3;
constexpr char DELETE = 127;

}  // namespace

void ScMenuPort::ScMenuInit(IStreamPortIO* stream, const ScMenu* root, const char* title,
                            const char* version) {
  stream_ = stream;
  path_[0] = root;
  // Only the pointer is kept, so the title must outlive the port.
  title_ = title;
  version_.Assign(version);
}

void ScMenuPort::ScConsolePrintf(const char* format, ...) {
  BoundedString<255> text;
  va_list arguments;
  va_start(arguments, format);
  text.AppendFormatList(format, arguments);
  va_end(arguments);

  // Room for the worst case, 255 line feeds that become 510 characters.
  BoundedString<2 * decltype(text)::capacity()> expanded;
  for (const char character : text.view()) {
    if (character == '\n') expanded.Append('\r');
    expanded.Append(character);
  }
  stream_->Send(bytes_of(expanded.view()));
}

std::optional<char> ScMenuPort::ScConsoleGetc() {
  u8 byte = 0;
  return stream_->ReceiveTimeout({&byte, 1}, 0) != 0 ? std::optional(static_cast<char>(byte)) : std::nullopt;
}

std::optional<ScMenuPort::Line> ScMenuPort::ScConsoleReadLine(char key) {
  if (key == '\r') {
    ScConsolePutc('\n');
    const Line line = std::exchange(line_, {});
    // A line of nothing but spaces makes find_first_not_of return npos; min turns that into the
    // size, and the answer is empty.
    return Line(line.view().substr(std::min(line.view().find_first_not_of(' '), line.size())));
  }
  if ((key == '\b' || key == DELETE) && !line_.empty()) {
    line_.Truncate(line_.size() - 1);
    ScConsolePrintf("\b \b");
  } else if (isprint(key) && line_.Append(key)) {
    // Only a character that fitted into line_ is echoed, so the screen shows just what will be
    // read.
    ScConsolePutc(key);
  }
  return std::nullopt;
}

void ScMenuPort::ScMenuRun() {
  const std::optional<char> key = ScConsoleGetc();
  // The stream raises it before a newcomer's first byte can be read, so that byte is for the fresh menu.
  if (stream_->CheckNewConnection()) StartAfresh();
  if (!std::exchange(shown_, true)) Show();
  if (!key) return;
  if (action_ != nullptr) {
    RunAction(*key);
  } else if (const std::optional<Line> choice = ScConsoleReadLine(*key)) {
    Choose(*choice);
  }
}

// A newcomer must find neither the last peer's place in the menus nor what it left half typed: a first
// carriage return would confirm that.
void ScMenuPort::StartAfresh() {
  depth_ = 0;
  action_ = nullptr;
  line_.Clear();
  shown_ = false;
}

void ScMenuPort::Show() {
  const ScMenu& menu = *path_[depth_];
  ScConsolePrintf("\n\n---- %s %s %s ----\n\n", title_, version_.c_str(), menu.name);
  if (menu.handler != nullptr) menu.handler(*this, "");
  int number = 0;
  for (const ScMenu& item : menu.items) ScConsolePrintf("(%02d) %s\n", ++number, item.name);
  ScConsolePrintf("\n(X) Exit\n");
  if (menu.prompt != nullptr) ScConsolePrintf("%s", menu.prompt);
  ScConsoleFlush();
}

// No menu has anything to save, so "Save and Exit" only leaves.
void ScMenuPort::Choose(Line choice) {
  choice.Truncate(LONGEST_CHOICE);
  const std::span<const ScMenu> items = path_[depth_]->items;
  const int letter = toupper(*choice.c_str());
  // An answer without a number, or 0, gives -1, which as size_t lies beyond the items and is
  // refused below; "2" gives index 1.
  const auto index = static_cast<size_t>(atoi(choice.c_str()) - 1);
  shown_ = false;

  if (letter == 'S' || letter == 'X') {
    // The root has no menu above it, so there the choice merely prints it again.
    if (depth_ > 0) --depth_;
  } else if (index >= items.size()) {
    ScConsolePrintf("\nInvalid entry!!\n\n");
    ScConsoleFlush();
  } else if (const ScMenu& item = items[index]; !item.items.empty()) {
    // The tree of menus must not go deeper than the ten places of path_.
    path_[++depth_] = &item;
  } else if (item.prompt != nullptr) {
    ScConsolePrintf("  %s ", item.prompt);
    action_ = &item;
    // Keeps the menu from being printed between the question and its answer; RunAction sets it
    // back.
    shown_ = true;
  } else if (item.handler != nullptr) {
    item.handler(*this, "");
  }
}

void ScMenuPort::RunAction(char key) {
  const std::optional<Line> answer = ScConsoleReadLine(key);
  if (!answer) return;
  std::exchange(action_, nullptr)->handler(*this, answer->c_str());
  shown_ = false;
}

}  // namespace zmx
