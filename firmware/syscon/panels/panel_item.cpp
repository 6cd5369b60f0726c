/*
 * Keeps what one button or display shows and flags what has changed since it was last read.
 * Setters drop what the item's kind cannot show and raise a flag when the content differs; the
 * Take methods hand over the content and lower the flag. A key shows either a legend or a number,
 * so setting one withdraws the other, even if it was still waiting to be sent.
 */
#include "syscon/panels/panel_item.h"

#include "base/char_class.h"

namespace zmx {
namespace {

struct ColourClass {
  u8 code;
  u8 colour;
};

constexpr ColourClass COLOUR_CLASSES[] = {{1, 1},   {3, 1},  {12, 2}, {164, 2}, {15, 3},  {133, 3},
                                          {141, 3}, {51, 4}, {63, 5}, {204, 6}, {207, 7}, {255, 8}};

}  // namespace

void CPanelItem::Init(Kind kind) {
  *this = {};
  kind_ = kind;
  if (HasLegend()) Show({});
}

void CPanelItem::SetLegend(const char* text) {
  if (text == nullptr || !HasLegend()) return;
  const Legend wanted(text);
  // Compared with the text as given, since legend_ is padded and may be partly in capitals. A
  // number on show forces the legend back even when the text is the same.
  if (value_shown_ || wanted != source_text_) Show(wanted);
}

void CPanelItem::SetLegendf(const char* format, ...) {
  Legend text;
  va_list arguments;
  va_start(arguments, format);
  text.AppendFormatList(format, arguments);
  va_end(arguments);
  SetLegend(text.c_str());
}

void CPanelItem::Show(const Legend& text) {
  source_text_ = text;
  legend_.Clear();
  for (const char character : text.view()) {
    const bool in_suffix = kind_ == KEY && legend_.size() >= MAIN_LENGTH;
    legend_.Append(in_suffix ? static_cast<char>(toupper(character)) : character);
  }
  while (!legend_.full()) legend_.Append(' ');

  if (!IsSuffixBlank()) suffix_blank_changed_ = true;
  legend_changed_ = true;
  value_shown_ = value_changed_ = false;
}

bool CPanelItem::IsBlankFrom(size_t first) const {
  return legend_.view().find_first_not_of(' ', first) == std::string_view::npos;
}

void CPanelItem::SetLampKind0(u8 code) {
  if (kind_ == KEY) Light(code);
}

void CPanelItem::SetLamp(u8 code) {
  if (HasPlainLamp()) Light(code);
}

void CPanelItem::Light(u8 code) {
  // The flag stays up if the lamp returns to its old code before it is taken.
  if (code != lamp_) lamp_changed_ = true;
  lamp_ = code;
}

void CPanelItem::SetValue(s32 value) {
  if (kind_ != KEY || (value_shown_ && value == value_)) return;
  value_ = value;
  value_shown_ = value_changed_ = true;
  legend_changed_ = false;
}

const char* CPanelItem::TakeLegend() {
  legend_changed_ = false;
  return HasLegend() ? legend_.c_str() : nullptr;
}

s32 CPanelItem::TakeValue() {
  value_changed_ = false;
  return value_;
}

u8 CPanelItem::TakeLamp() {
  lamp_changed_ = false;
  if (kind_ != KEY) return lamp_;
  const ColourClass* const found = std::ranges::find(COLOUR_CLASSES, lamp_, &ColourClass::code);
  // A code that is not in the table gives class 0.
  return found != std::end(COLOUR_CLASSES) ? found->colour : 0;
}

void CPanelItem::MarkChanged() {
  if (HasLegend()) (value_shown_ ? value_changed_ : legend_changed_) = true;
  if (kind_ != ABSENT) lamp_changed_ = true;
}

}  // namespace zmx
