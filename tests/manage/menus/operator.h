// Somebody at the top controller's serial console, or at telnet, who finds the entries by their titles on
// the screen.
#pragma once

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/frame.h"

namespace zmx::test {

using testing::HasSubstr;
using testing::Not;
using Words = std::vector<std::string>;

// A single controller, by default in an "upgrade" start, which is at its menu soonest.
Setup UpgradeStart();
Setup NormalStart();

class Operator {
 public:
  // Waits for the controller to start, and begins in the main menu.
  explicit Operator(Frame& frame);

  // These return what was printed until the next prompt.
  std::string Say(const std::string& line);
  std::string Choose(const std::string& title, const Words& answers = {});

  // Types the keys without Enter, and then a telnet client connects. Returns the newcomer, who has read the
  // banner and then its first screen; an operator at the serial console has read that too.
  Operator HandOver(const std::string& keys);

  // From the main menu through these menus.
  std::string Open(const Words& path);

  // Restarts the controller from the menu, and ends in the main menu.
  void Reboot();

  // Of the menu that was drawn last.
  std::string title() const;
  const std::string& text() const { return text_; }  // All that was printed until the last prompt.
  const std::string& screen() const { return screen_; }
  Words entries() const;
  bool in_dialogue() const { return in_dialogue_; }

 private:
  Operator(Frame& frame, Client telnet);  // Begins at what the menu draws for the newcomer.

  void WaitForStart();
  void Type(const std::string& keys);
  std::string_view Printed();  // Since the last `Clear`.
  void Clear();
  std::string AwaitPrompt(const std::string& when);

  Frame& frame_;
  std::optional<Client> telnet_;
  std::string received_;  // At telnet.
  std::string text_;
  std::string screen_;
  bool in_dialogue_ = false;
};

}  // namespace zmx::test
