// A text of at most CAPACITY characters that is always terminated. What does not fit is cut off, and the
// call says so. An empty one is all zero bytes, so tables of them cost no space in the image.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "base/format.h"

namespace zmx {

template <size_t CAPACITY>
class BoundedString {
 public:
  constexpr BoundedString() = default;
  constexpr explicit BoundedString(std::string_view text) { Append(text); }

  // These return false when the text was cut.
  constexpr bool Assign(std::string_view text) {
    size_ = 0;
    return Append(text);
  }
  constexpr bool Append(std::string_view text) {
    const size_t count = std::min(text.size(), CAPACITY - size_);
    for (size_t i = 0; i < count; ++i) text_[size_++] = text[i];
    text_[size_] = '\0';
    return count == text.size();
  }
  constexpr bool Append(char character) { return Append(std::string_view(&character, 1)); }

  [[gnu::format(printf, 2, 3)]] bool Format(const char* format, ...) {
    Clear();
    va_list arguments;
    va_start(arguments, format);
    const bool whole = AppendFormatList(format, arguments);
    va_end(arguments);
    return whole;
  }
  [[gnu::format(printf, 2, 3)]] bool AppendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool whole = AppendFormatList(format, arguments);
    va_end(arguments);
    return whole;
  }
  [[gnu::format(printf, 2, 0)]] bool AppendFormatList(const char* format, va_list arguments) {
    const size_t room = CAPACITY - size_;
    const auto length = static_cast<size_t>(zmx::vsnprintf(&text_[size_], room + 1, format, arguments));
    size_ += static_cast<u32>(std::min(length, room));
    return length <= room;
  }

  constexpr void Truncate(size_t size) {
    if (size < size_) size_ = static_cast<u32>(size);
    text_[size_] = '\0';
  }
  constexpr void Clear() { Truncate(0); }

  constexpr const char* c_str() const { return text_.data(); }
  constexpr std::string_view view() const { return {text_.data(), size_}; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr bool full() const { return size_ == CAPACITY; }
  static constexpr size_t capacity() { return CAPACITY; }

  constexpr bool operator==(const BoundedString& other) const { return view() == other.view(); }
  constexpr bool operator==(std::string_view other) const { return view() == other; }

 private:
  std::array<char, CAPACITY + 1> text_{};
  u32 size_ = 0;
};

}  // namespace zmx
