// Gathers a peer's characters into a line. It belongs to one receiving thread.
#pragma once

#include <array>
#include <limits>
#include <optional>

#include "syscon/talvex/talvex_codec.h"

namespace zmx {

class TalvexLine {
 public:
  static constexpr size_t CAPACITY = 256;  // With the carriage return.

  // True when the character ends the line. A line feed does not: it becomes part of the next line.
  bool Add(char character) {
    if (character == '\r') return true;
    if (character == '\b') {
      if (count_ > 0) --count_;
      return false;
    }
    if (count_ < CAPACITY) text_[count_] = character;
    if (count_ < std::numeric_limits<size_t>::max()) ++count_;
    return false;
  }

  // A line that was too long is refused whole, for its beginning might be a valid take.
  std::optional<TTalvexMessage> Parse() const {
    if (count_ >= CAPACITY) return std::nullopt;
    return CTalvexCodec::ParseMessage({text_.data(), count_});
  }

  void Clear() { count_ = 0; }

 private:
  std::array<char, CAPACITY> text_{};
  size_t count_ = 0;  // Goes on beyond the capacity, so that backspaces come back to the right place.
};

}  // namespace zmx
