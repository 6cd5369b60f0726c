/*
 * Rebuilds the panel's dots from a serial stream on three port pins and reads them back as
 * characters. A rising clock shifts in one data bit, and a rising load ends the byte, which takes
 * effect only if exactly eight bits came. Rows go to whichever digit was selected last, so a
 * select byte has to come before the rows meant for its digit.
 */
#include "sim/board/display.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr u32 DATA_PIN = 0x10;
constexpr u32 LOAD_PIN = 0x20;
constexpr u32 CLOCK_PIN = 0x40;

// The top three bits of a byte. Values below these select a row and carry its dots.
constexpr unsigned KIND_SHIFT = 5;
constexpr unsigned SELECT_DIGIT = 5;
constexpr unsigned CLEAR = 6;
constexpr u8 ROW_DOTS = 0x1F;
constexpr u8 DIGIT_NUMBER = 0x03;
constexpr unsigned DOTS_IN_A_ROW = 5;

struct Shape {
  u32 dots;  // Upright, in reading order from bit 24.
  char character;
};

// Five bits a row, top row first: 0x046108E is 00100 01100 00100 00100 01110, a '1'.
constexpr Shape SHAPES[] = {
    {0x0E9D72E, '0'}, {0x046108E, '1'}, {0x1E0BA1F, '2'}, {0x1E0B83E, '3'}, {0x0232BE2, '4'},
    {0x1F8783E, '5'}, {0x0E87A2E, '6'}, {0x1F11108, '7'}, {0x0E8BA2E, '8'}, {0x0E8BC2E, '9'},
    {0x0E8FE31, 'A'}, {0x1E8FA3E, 'B'}, {0x0F8420F, 'C'}, {0x1E8C63E, 'D'}, {0x1F87A1F, 'E'},
    {0x1F87A10, 'F'}, {0x0F84E2F, 'G'}, {0x118FE31, 'H'}, {0x0E2108E, 'I'}, {0x010862E, 'J'},
    {0x12A6292, 'K'}, {0x108421F, 'L'}, {0x11DD631, 'M'}, {0x11CD671, 'N'}, {0x0E8C62E, 'O'},
    {0x1E8FA10, 'P'}, {0x0E8D64D, 'Q'}, {0x1E8FA92, 'R'}, {0x0F8383E, 'S'}, {0x1F21084, 'T'},
    {0x118C62E, 'U'}, {0x118C544, 'V'}, {0x118D771, 'W'}, {0x1151151, 'X'}, {0x1151084, 'Y'},
    {0x1F1111F, 'Z'}, {0x0427C84, '+'}, {0x0007C00, '-'}, {0x000018C, '.'}, {0x0074A4D, 'a'},
    {0x108725C, 'b'}, {0x007420E, 'c'}, {0x0213A4E, 'd'}, {0x0C97A0E, 'e'}, {0x0647108, 'f'},
    {0x0E9384C, 'g'}, {0x1087252, 'h'}, {0x040308E, 'i'}, {0x0200A4C, 'j'}, {0x1097292, 'k'},
    {0x0C21086, 'l'}, {0x00D56B5, 'm'}, {0x00E4A52, 'n'}, {0x0064A4C, 'o'}, {0x00E4B90, 'p'},
    {0x00749C2, 'q'}, {0x00B6210, 'r'}, {0x00760DC, 's'}, {0x08E2106, 't'}, {0x0094A4E, 'u'},
    {0x008C544, 'v'}, {0x008D6AA, 'w'}, {0x0093192, 'x'}, {0x009384C, 'y'}, {0x00F111E, 'z'},
    {0x19D1173, '%'}, {0x0222082, '<'}, {0x0820888, '>'}, {0x0000000, ' '}, {0x1041041, '\\'},
    {0x0C6018C, ':'}, {0x0E89804, '?'}};

}  // namespace

Display::Display(ParallelPort& port) { port.Listen(LOAD_PIN | CLOCK_PIN, *this); }

void Display::OnPins(u32 levels, u32 changed) {
  const u32 rising = levels & changed;
  if ((rising & CLOCK_PIN) != 0 && (levels & LOAD_PIN) == 0) {
    // Bits enter at the top and move down, so the first one sent ends in bit 0.
    shifted_ = static_cast<u8>(shifted_ >> 1 | ((levels & DATA_PIN) != 0 ? 0x80 : 0));
    ++bit_count_;
  }
  // The count restarts at every load, so a byte of seven or nine bits is dropped without upsetting
  // the next.
  if ((rising & LOAD_PIN) != 0 && std::exchange(bit_count_, 0) == 8) Execute(shifted_);
}

void Display::Execute(u8 command) {
  const unsigned kind = command >> KIND_SHIFT;
  // Here the kind is the row number, 0 to 4: 0x5F lights all of row 2, while 0xA2 selects digit 2.
  // Kind 7 does nothing.
  if (kind < SELECT_DIGIT) digits_[digit_][kind] = command & ROW_DOTS;
  if (kind == SELECT_DIGIT) digit_ = command & DIGIT_NUMBER;
  if (kind == CLEAR) Blank();
}

// The display is mounted upside down: its last digit, last row and last dot are seen first.
std::string Display::Text() const {
  std::string text;
  for (auto digit = digits_.rbegin(); digit != digits_.rend(); ++digit) {
    u32 dots = 0;
    // Bit 0 of the last row ends up in bit 24, which turns the digit by 180 degrees.
    for (auto row = digit->rbegin(); row != digit->rend(); ++row)
      for (unsigned dot = 0; dot < DOTS_IN_A_ROW; ++dot) dots = dots << 1 | (*row >> dot & 1);
    const Shape* const shape = std::ranges::find(SHAPES, dots, &Shape::dots);
    text += shape != std::end(SHAPES) ? shape->character : '#';
  }
  // If all is blank, the search gives npos, and adding 1 wraps to 0, an empty text.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace sim
