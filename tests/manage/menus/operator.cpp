#include "tests/manage/menus/operator.h"

#include <algorithm>
#include <sstream>

#include "sim/peers/tcp_connection.h"

namespace zmx::test {
namespace {

constexpr u16 TELNET = 23;
constexpr std::string_view BANNER_END = "Hit Ctrl-D to end session.\r\n--------------------------\r\n";
constexpr std::string_view MENU_END = "(X) Exit\n> ";
constexpr std::string_view HEADING = "\n\n ------------------------------------------------ \n|";

bool ends_in_prompt(std::string_view text) {
  return text.ends_with("> ") || text.ends_with("): ") || text.ends_with("frames: ") ||
         text.ends_with("number : ");
}

}  // namespace

Setup UpgradeStart() { return one_controller({.options = {.upgrade = true}}); }
Setup NormalStart() { return one_controller(); }

Operator::Operator(Frame& frame) : frame_(frame) { WaitForStart(); }

Operator::Operator(Frame& frame, Client telnet) : frame_(frame), telnet_(std::move(telnet)) {
  EXPECT_NE(telnet_->ReadThrough(BANNER_END), "");
  AwaitPrompt("at telnet");
}

void Operator::WaitForStart() {
  EXPECT_TRUE(frame_.console().WaitFor("Main Menu", 60s));
  frame_.options().upgrade ? frame_.RunFor(2s) : frame_.RunUntilReady();
  Say("");
}

std::string Operator::Say(const std::string& line) {
  Clear();
  Type(line + "\r");
  return AwaitPrompt("after \"" + line + "\"");
}

Operator Operator::HandOver(const std::string& keys) {
  Clear();
  Type(keys);
  Operator newcomer(frame_, frame_.Connect(frame_.top(), TELNET));
  if (!telnet_) AwaitPrompt("after a hand-over");  // A client that was at telnet has been sent away.
  return newcomer;
}

void Operator::Type(const std::string& keys) {
  for (const char key : keys) {
    telnet_ ? telnet_->Send({&key, 1}) : frame_.console().Type({&key, 1});
    frame_.RunFor(6ms);
  }
}

std::string_view Operator::Printed() {
  if (!telnet_) return frame_.console().text();
  for (const char byte : telnet_->connection().Take()) {
    if (byte != '\r') received_ += byte;
  }
  return received_;
}

void Operator::Clear() { telnet_ ? received_.clear() : frame_.console().Clear(); }

// A prompt is what the console ends in when it has fallen silent.
std::string Operator::AwaitPrompt(const std::string& when) {
  size_t printed = 0;
  for (auto waited = 0ms; printed != Printed().size() || !ends_in_prompt(Printed()); waited += 5ms) {
    if (waited > 200s) throw std::runtime_error("no prompt " + when + " in " + title());
    printed = Printed().size();
    frame_.RunFor(5ms);
  }

  text_ = Printed();
  in_dialogue_ = !text_.ends_with(MENU_END);
  if (!in_dialogue_) screen_ = text_.substr(text_.rfind(HEADING));
  return text_;
}

std::string Operator::Choose(const std::string& title, const Words& answers) {
  const Words titles = entries();
  const auto entry = std::ranges::find(titles, title);
  if (entry == titles.end()) throw std::runtime_error("no \"" + title + "\" in " + this->title());

  std::string text = Say(std::to_string(entry - titles.begin() + 1));
  for (const std::string& answer : answers) {
    EXPECT_TRUE(in_dialogue_) << title << " did not ask for \"" << answer << '"';
    text += Say(answer);
  }
  return text;
}

std::string Operator::Open(const Words& path) {
  EXPECT_FALSE(in_dialogue_);
  while (title() != "Main Menu") Say("x");
  for (const std::string& menu : path) Choose(menu);
  return screen_;
}

void Operator::Reboot() {
  Open({"Engineering/Debug"});
  Choose("Reboot");
  frame_.console().Clear();
  frame_.console().Type("y\r");
  WaitForStart();
}

std::string Operator::title() const {
  const size_t start = screen_.find_first_not_of(' ', HEADING.size());
  if (start == std::string::npos) return {};
  const size_t last = screen_.find_last_not_of(' ', screen_.find('|', start) - 1);
  return screen_.substr(start, last + 1 - start);
}

Words Operator::entries() const {
  Words titles;
  std::istringstream lines(screen_);
  for (std::string line; std::getline(lines, line);) {
    const std::string number = "(" + std::to_string(titles.size() + 1) + ") ";
    if (line.starts_with(number)) titles.push_back(line.substr(number.size()));
  }
  return titles;
}

}  // namespace zmx::test
