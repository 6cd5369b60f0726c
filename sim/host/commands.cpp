/*
 * Turns the words of one command into an action on the bench. `execute_command` finds the name in
 * `COMMANDS`, checks the number of words and runs the handler, which takes its arguments through
 * `Arguments`. A bad word throws before the handler has changed anything, so a handler must finish
 * reading before it acts. A handler does not wait: it returns in `Outcome` how long the command
 * takes.
 */
#include "sim/host/commands.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "sim/board/peripherals.h"
#include "sim/frame/card_cage.h"
#include "sim/frame/fan_tray.h"
#include "sim/frame/frame.h"
#include "sim/frame/lan.h"
#include "sim/host/pacer.h"

namespace sim {
namespace {

constexpr double LONGEST_SECONDS = 1e6;

// A command's arguments, taken in order. A handler takes all of them before it acts.
class Arguments {
 public:
  explicit Arguments(std::span<const std::string> words) : words_(words) {}

  // There is no check for running out: `execute_command` has already matched the number of words
  // to the usage, and a handler must not take more than its usage lists.
  const std::string& Word() { return words_[next_++]; }

  // The index of the word among the choices.
  size_t Choice(std::initializer_list<std::string_view> choices) {
    const std::string& word = Word();
    const auto* const found = std::ranges::find(choices, word);
    // The place in the list is the result, so callers depend on the order in which they write the
    // choices.
    if (found != choices.end()) return static_cast<size_t>(found - choices.begin());
    std::string list;
    for (const std::string_view choice : choices) list.append(list.empty() ? "" : "|").append(choice);
    Refuse(word, list);
  }
  bool Either(std::string_view yes, std::string_view no) { return Choice({yes, no}) == 0; }

  // From 1.
  int Number(int highest) {
    const std::string& word = Word();
    char* end = nullptr;
    const long number = std::strtol(word.c_str(), &end, 10);
    // The end pointer catches trailing text such as "12x". A number too large for a long comes
    // back as the largest long or the smallest, and the range check refuses it.
    if (*end != '\0' || number < 1 || number > highest)
      Refuse(word, "a number from 1 to " + std::to_string(highest));
    return static_cast<int>(number);
  }

  Time Seconds() {
    const std::string& word = Word();
    char* end = nullptr;
    const double seconds = std::strtod(word.c_str(), &end);
    // The condition is written as a negated range so that "nan", which strtod accepts, is refused:
    // every comparison with it is false. The upper limit also keeps infinity out of the conversion
    // below.
    if (*end != '\0' || !(seconds >= 0 && seconds <= LONGEST_SECONDS)) Refuse(word, "a number of seconds");
    return std::chrono::duration_cast<Time>(std::chrono::duration<double>(seconds));
  }

  Controller& ControllerOf(const Frame& frame) {
    const size_t slot = Choice({"top", "bottom"});
    // The choice doubles as the index of the controller, so with one controller "bottom" gives 1
    // and is refused here.
    if (slot >= frame.controllers().size())
      throw std::invalid_argument("this frame has no bottom controller");
    return *frame.controllers()[slot];
  }

 private:
  // Being marked as not returning lets `Choice` end with this call and no return value.
  [[noreturn]] static void Refuse(const std::string& word, const std::string& expected) {
    throw std::invalid_argument("expected " + expected + ", not \"" + word + '"');
  }

  std::span<const std::string> words_;
  size_t next_ = 0;
};

std::string status_line(Controller& controller) {
  const std::string name = slot_name(controller.slot());
  // A controller without power gets a short line, and its display and LEDs are not looked at.
  if (!controller.powered()) return name + ": off\n";
  std::string line = name + (controller.InControl() ? ": in control" : ": standby");
  line += ", display \"" + controller.DisplayText() + '"';
  const std::string lit = controller.peripherals().panel.LitNames();
  return line + ", LEDs: " + (lit.empty() ? "none" : lit) + '\n';
}

// Empty when all are fitted.
std::string missing_line(const std::string& what, int count, const std::function<bool(int)>& fitted) {
  std::string numbers;
  for (int number = 1; number <= count; ++number) {
    if (!fitted(number)) numbers += ' ' + std::to_string(number);
  }
  // With 3 and 7 missing of the cards this gives "cards out: 3 7".
  return numbers.empty() ? "" : what + " out:" + numbers + '\n';
}

Outcome status(Bench& bench, Arguments& /*arguments*/) {
  std::string text;
  for (const auto& controller : bench.frame.controllers()) text += status_line(*controller);
  CardCage& cards = bench.frame.cards();
  text += missing_line("cards", cards.card_count(), [&](int n) { return cards.card(n).fitted(); });
  text += missing_line("fans", FanTray::FAN_COUNT, [&](int n) { return bench.frame.fans().fan(n).fitted; });
  return {text};
}

Outcome output(Bench& bench, Arguments& arguments) {
  const std::optional<int> input = bench.frame.InputAt(arguments.Number(bench.frame.cards().output_count()));
  // An output that carries no input is an answer, not an error; only a number out of range is
  // refused.
  return {(input ? std::to_string(*input) : "none") + '\n'};
}

Outcome card(Bench& bench, Arguments& arguments) {
  CardCage& cards = bench.frame.cards();
  Card& chosen = cards.card(arguments.Number(cards.card_count()));
  // The second argument is parsed before either call is made, so "card 5 sideways" leaves the card
  // as it was.
  arguments.Either("in", "out") ? chosen.Insert() : chosen.Pull();
  return {};
}

Outcome fan(Bench& bench, Arguments& arguments) {
  Fan& chosen = bench.frame.fans().fan(arguments.Number(FanTray::FAN_COUNT));
  chosen.fitted = arguments.Either("in", "out");
  return {};
}

Outcome path(Bench& bench, Arguments& arguments) {
  CardCage& cards = bench.frame.cards();
  const int number = arguments.Number(cards.output_count());
  // The flag means dead, so "fail" has to be the first choice, the one that gives true.
  cards.SetMainPathDead(number, arguments.Either("fail", "ok"));
  return {};
}

Outcome power(Bench& bench, Arguments& arguments) {
  Controller& controller = arguments.ControllerOf(bench.frame);
  arguments.Either("on", "off") ? controller.PowerOn() : controller.PowerOff();
  return {};
}

Outcome jumper(Bench& bench, Arguments& arguments) {
  FrontPanel& panel = arguments.ControllerOf(bench.frame).peripherals().panel;
  panel.FitJumper(arguments.Either("on", "off"));
  return {};
}

Outcome press(Bench& bench, Arguments& arguments) {
  // In the same order as the words given to `Choice` below, whose result indexes this array;
  // change both together.
  constexpr Button BUTTONS[] = {Button::RESET, Button::TAKE_CONTROL, Button::SHOW_NAME,
                                Button::SHOW_ADDRESSES};
  FrontPanel& panel = arguments.ControllerOf(bench.frame).peripherals().panel;
  const Button button = BUTTONS[arguments.Choice({"reset", "take-control", "show-name", "show-addresses"})];
  const Time held = arguments.Seconds();
  panel.Press(button, held);
  // The reply is held back for as long as the button, so the next command of a script finds the
  // press over.
  return {.takes = held};
}

Outcome link(Bench& bench, Arguments& arguments) {
  bench.frame.lan(BETWEEN_CONTROLLERS).Cut(arguments.Either("cut", "restore"));
  return {};
}

// Nothing happens here; the whole effect is the time that the caller of `execute_command` lets
// pass.
Outcome wait(Bench& /*bench*/, Arguments& arguments) { return {.takes = arguments.Seconds()}; }

Outcome speed(Bench& bench, Arguments& arguments) {
  bench.pacer.SetSpeed(parse_speed(arguments.Word()));
  return {};
}

Outcome quit(Bench& bench, Arguments& /*arguments*/) {
  // Only a flag is set, and the command returns normally, so its reply can still be sent.
  bench.quit = true;
  return {};
}

struct Command {
  // The text is also parsed, so an argument must not contain a space: "card N in|out" has two
  // spaces and so stands for three words.
  std::string_view usage;  // Its name, then one word for each argument.
  std::string_view meaning;
  Outcome (*run)(Bench&, Arguments&);

  // A usage without a space, such as "quit", is its own name: `find` returns npos and `substr`
  // then takes everything.
  std::string_view Name() const { return usage.substr(0, usage.find(' ')); }
  size_t WordCount() const { return static_cast<size_t>(std::ranges::count(usage, ' ')) + 1; }
};

constexpr Command COMMANDS[] = {
    {"status", "the controllers, and the cards and fans that are out", status},
    {"output N", "the input that the cards pass to an output, or none", output},
    {"card N in|out", "fit or pull a card; the second frame's are 73-144", card},
    {"fan N in|out", "fit or pull a fan", fan},
    {"path N fail|ok", "an output's main path", path},
    {"power top|bottom on|off", "a controller's power", power},
    {"jumper top|bottom on|off", "a controller's service jumper, which it reads as it starts", jumper},
    {"press top|bottom BUTTON SECONDS", "hold reset, take-control, show-name or show-addresses", press},
    {"link cut|restore", "the link between the controllers", link},
    {"wait SECONDS", "return after so much simulated time", wait},
    {"speed N|max", "simulated seconds a second", speed},
    {"quit", "end the simulator", quit},
};

}  // namespace

Outcome execute_command(Bench& bench, const std::vector<std::string>& words) {
  // An empty line becomes an empty name, which matches no command and is refused like an unknown
  // one.
  const std::string name = words.empty() ? "" : words.front();
  const Command* const command = std::ranges::find(COMMANDS, name, &Command::Name);
  if (command == std::end(COMMANDS))
    throw std::invalid_argument("there is no command \"" + name + "\"; see zmx-sim ctl --help");
  if (words.size() != command->WordCount())
    throw std::invalid_argument("usage: " + std::string(command->usage));
  Arguments arguments{std::span(words).subspan(1)};
  return command->run(bench, arguments);
}

std::string command_help() {
  constexpr size_t USAGE_WIDTH = 34;
  std::string help = "Commands:\n";
  for (const Command& command : COMMANDS) {
    // Pads the usage to a column of 34. A longer usage would make the unsigned difference wrap
    // round, so widen the column with it; the longest now, that of "press", has 31 characters.
    help.append("  ").append(command.usage).append(USAGE_WIDTH - command.usage.size(), ' ');
    help.append(command.meaning).append("\n");
  }
  return help;
}

}  // namespace sim
