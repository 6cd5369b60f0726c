#include "manage/menus/prompts.h"

#include "base/assert.h"
#include "base/char_class.h"
#include "base/numbers.h"
#include "kernel/console.h"
#include "kernel/print.h"
#include "kernel/timeout.h"

namespace zmx {
namespace {

constexpr u32 POLL_PERIOD_MS = 5;

// From a hand-over of the console until the menu asks for its next choice.
bool entry_abandoned = false;

int next_key() {
  if (entry_abandoned) return CONSOLE_HANDED_OVER;
  while (!condev_poll()) sleep_ms(POLL_PERIOD_MS);
  return condev_getc();
}

// Ends the line on the screen where the typing stopped.
Line abandon_entry() {
  entry_abandoned = true;
  putchar('\n');
  Line line;
  line.abandoned = true;
  return line;
}

char read_letter() { return *menu_read_line(1).text.c_str(); }

}  // namespace

Line menu_read_line(size_t limit, Echo echo) {
  ZMX_ASSERT(limit <= Answer::capacity());
  Line line;
  for (int key = next_key(); key != '\r'; key = next_key()) {
    if (key == CONSOLE_HANDED_OVER) return abandon_entry();
    if (key == '\b' && !line.text.empty()) {
      line.text.Truncate(line.text.size() - 1);
      line.cut = false;  // The operator has seen where the line ends.
      printf("\b \b");
    } else if (isprint(key) && line.text.size() == limit) {
      line.cut = true;
    } else if (isprint(key)) {
      line.text.Append(static_cast<char>(key));
      putchar(echo == Echo::MASKED ? '*' : key);
    }
  }
  putchar('\n');
  return line;
}

Answer menu_read_choice() {
  entry_abandoned = false;
  return menu_read_line(CHOICE_LENGTH).text;
}

// Refused, not cut: the beginning of an over-long address or number may be a valid value that nobody meant.
Answer read_text(size_t limit) {
  const Line line = menu_read_line(limit);
  return line.answered() ? line.text : Answer();
}

Answer ask_text(const char* prompt, size_t limit) {
  printf("%s", prompt);
  return read_text(limit);
}

std::optional<int> read_number(const NumberField& field) {
  const Answer answer = read_text(field.length);
  const char* end = nullptr;
  const int number = strtol(answer.c_str(), &end, field.base);
  if (end == answer.c_str() || number < field.lowest || number > field.highest) return std::nullopt;
  return number;
}

std::optional<int> ask_number(const NumberField& field, const char* prompt, ...) {
  va_list arguments;
  va_start(arguments, prompt);
  vprintf(prompt, arguments);
  va_end(arguments);

  const std::optional<int> number = read_number(field);
  if (!number) print_invalid();
  return number;
}

std::optional<int> insist_on_number(const NumberField& field, const char* prompt) {
  printf("%s", prompt);
  for (;;) {
    const std::optional<int> number = read_number(field);
    if (number || entry_abandoned) return number;
    printf("invalid, try again > ");
  }
}

void print_refusal(const char* message) {
  if (!entry_abandoned) puts(message);
}

void print_invalid() { print_refusal("invalid"); }

std::optional<u32> menu_pick(const char* heading, std::span<const menu_choice> choices) {
  puts(heading);
  int count = 0;
  for (const menu_choice& choice : choices) printf("%d. %s\n", ++count, choice.text);
  printf("(1-%d) > ", count);

  const std::optional<int> number = read_number({CHOICE_LENGTH, 1, count});
  if (number) return choices[static_cast<size_t>(*number - 1)].value;
  print_refusal("Invalid Selection");
  return std::nullopt;
}

const char* menu_choice_text(std::span<const menu_choice> choices, u32 value) {
  const auto choice = std::ranges::find(choices, value, &menu_choice::value);
  return choice != choices.end() ? choice->text : "unknown";
}

std::optional<bool> ask_yes_or_no(const char* prompt) {
  printf("%s", prompt);
  const int letter = tolower(read_letter());
  if (letter == 'y' || letter == 'n') return letter == 'y';
  print_refusal("Invalid entry, must be y/n");
  return std::nullopt;
}

char ask_if_sure(const char* warning) {
  if (warning != nullptr) {
    printf("%s, are you sure (y/n)? > ", warning);
  } else {
    printf("Are you sure (y/n)? > ");
  }
  const char letter = read_letter();
  return entry_abandoned ? 'n' : letter;
}

bool menu_confirm(const char* warning) { return ask_if_sure(warning) == 'y'; }

}  // namespace zmx
