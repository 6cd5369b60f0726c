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

int wait_for_key() {
  while (!condev_poll()) sleep_ms(POLL_PERIOD_MS);
  return condev_getc();
}

char read_letter() { return *menu_read_line(1).text.c_str(); }

}  // namespace

Line menu_read_line(size_t limit, Echo echo) {
  ZMX_ASSERT(limit <= Answer::capacity());
  Line line;
  for (int key = wait_for_key(); key != '\r'; key = wait_for_key()) {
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

// Refused, not cut: the beginning of an over-long address or number may be a valid value that nobody meant.
Answer read_text(size_t limit) {
  const Line line = menu_read_line(limit);
  return line.cut ? Answer() : line.text;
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

void print_invalid() { puts("invalid"); }

std::optional<u32> menu_pick(const char* heading, std::span<const menu_choice> choices) {
  puts(heading);
  int count = 0;
  for (const menu_choice& choice : choices) printf("%d. %s\n", ++count, choice.text);
  printf("(1-%d) > ", count);

  const std::optional<int> number = read_number({CHOICE_LENGTH, 1, count});
  if (number) return choices[static_cast<size_t>(*number - 1)].value;
  puts("Invalid Selection");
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
  puts("Invalid entry, must be y/n");
  return std::nullopt;
}

char ask_if_sure(const char* warning) {
  if (warning != nullptr) {
    printf("%s, are you sure (y/n)? > ", warning);
  } else {
    printf("Are you sure (y/n)? > ");
  }
  return read_letter();
}

bool menu_confirm(const char* warning) { return ask_if_sure(warning) == 'y'; }

}  // namespace zmx
