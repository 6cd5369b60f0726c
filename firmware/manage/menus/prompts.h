// How a menu entry asks the operator: an edited line, a text, a number, a pick from a list, yes or no.
// For the menu thread, the console's only reader. Keys come from the serial port and from telnet alike.
//
// When the console is handed over (a telnet client arrives) the entry in progress is abandoned: the line
// being typed is dropped, and every prompt until the menu's next choice reads as abandoned at once, so
// that nobody's keys complete a question they never saw. An abandoned prompt gives what a refused answer
// gives, without a word of refusal, and the menu then draws itself as it was for the newcomer.
#pragma once

#include <optional>
#include <span>

#include "base/bounded_string.h"

namespace zmx {

inline constexpr size_t CHOICE_LENGTH = 2;
inline constexpr size_t ADDRESS_LENGTH = 15;

using Answer = BoundedString<255>;

struct Line {
  Answer text;
  bool cut = false;        // More was typed than there was room for.
  bool abandoned = false;  // Nobody entered it. The text is empty.

  bool answered() const { return !cut && !abandoned; }
};

enum class Echo { PLAIN, MASKED };

// Up to a carriage return. Backspace edits; keys beyond `limit` and unprintable ones are dropped unechoed.
Line menu_read_line(size_t limit, Echo echo = Echo::PLAIN);

// The menu's own prompt, which begins the next entry. A hand-over reads as an empty choice.
Answer menu_read_choice();

// An over-long answer reads as an empty one: its beginning may be a valid value that nobody meant.
Answer read_text(size_t limit);
Answer ask_text(const char* prompt, size_t limit);

struct NumberField {
  size_t length;
  int lowest;
  int highest;
  int base = 10;
};

// Nothing unless the answer fits the field and begins with a number in its range. The second also says so.
std::optional<int> read_number(const NumberField& field);
[[gnu::format(printf, 2, 3)]] std::optional<int> ask_number(const NumberField& field, const char* prompt,
                                                            ...);
// Asks again after every wrong answer. Nothing only when the entry was abandoned.
std::optional<int> insist_on_number(const NumberField& field, const char* prompt);

// Why an answer was refused, on a line of its own. Silent in an abandoned entry: nobody gave its answers.
void print_refusal(const char* message);
void print_invalid();

struct menu_choice {
  u32 value;
  const char* text;
};

// The value of the choice that was picked. A wrong answer is reported.
std::optional<u32> menu_pick(const char* heading, std::span<const menu_choice> choices);
const char* menu_choice_text(std::span<const menu_choice> choices, u32 value);

// Either case counts; anything else is reported.
std::optional<bool> ask_yes_or_no(const char* prompt);

// Before what cannot be undone: only a lower-case "y" agrees. The warning may be null.
bool menu_confirm(const char* warning = nullptr);
char ask_if_sure(const char* warning = nullptr);  // The key itself, or '\0'. An abandoned entry says 'n'.

}  // namespace zmx
