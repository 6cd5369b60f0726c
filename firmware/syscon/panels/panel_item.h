// What one button or display of a hosted panel shows, and what of it the panel has yet to be sent.
#pragma once

#include <array>

#include "base/bounded_string.h"

namespace zmx {

class CPanelItem {
 public:
  enum Kind : u8 {
    KEY,  // A legend or a number, and a lamp of several colours.
    LAMP,
    LEGEND,
    DISPLAY,  // A legend and a lamp.
    ABSENT,
  };

  // A key shows the characters after the tenth apart, as its suffix.
  static constexpr size_t MAIN_LENGTH = 10;
  static constexpr size_t LEGEND_LENGTH = 15;
  using Legend = BoundedString<LEGEND_LENGTH>;

  void Init(Kind kind);

  // What its kind cannot show is ignored.
  void SetLegend(const char* text);
  [[gnu::format(printf, 2, 3)]] void SetLegendf(const char* format, ...);
  void ClearLegend() { SetLegend(""); }
  void SetLampKind0(u8 code);
  void SetLamp(u8 code);
  void SetValue(s32 value);

  // These clear the change. The legend is filled up with spaces; null when the kind has none.
  const char* TakeLegend();
  s32 TakeValue();
  u8 TakeLamp();  // A key gives its colour's class.

  void MarkChanged();

  bool IsLegendChanged() const { return legend_changed_; }
  bool IsLampChanged() const { return lamp_changed_; }
  bool IsValueChanged() const { return value_changed_; }
  bool IsValueShown() const { return value_shown_; }
  bool IsLegendBlank() const { return HasLegend() && !value_shown_ && IsBlankFrom(0); }
  bool IsLampOff() const { return (kind_ == KEY || HasPlainLamp()) && lamp_ == 0; }
  bool IsSuffixBlank() const { return kind_ != KEY || IsBlankFrom(MAIN_LENGTH); }

  // Stays set once there has been a suffix, so that every later legend is sent with its own.
  bool SuffixBlankChanged() const { return suffix_blank_changed_; }

  bool pressed = false;

 private:
  bool HasLegend() const { return kind_ == KEY || kind_ == LEGEND || kind_ == DISPLAY; }
  bool HasPlainLamp() const { return kind_ == LAMP || kind_ == DISPLAY; }
  bool IsBlankFrom(size_t first) const;
  void Show(const Legend& text);
  void Light(u8 code);

  Kind kind_ = KEY;
  Legend source_text_;
  Legend legend_;
  bool legend_changed_ = false;
  bool suffix_blank_changed_ = false;
  u8 lamp_ = 0;
  bool lamp_changed_ = false;
  s32 value_ = 0;
  bool value_shown_ = false;
  bool value_changed_ = false;
};

}  // namespace zmx
