// An object identifier as it comes in a message. Names that the firmware knows are spans of constants.
#pragma once

#include <array>
#include <span>

#include "arch/types.h"

namespace zmx {

using OidView = std::span<const u32>;

class Oid {
 public:
  static constexpr size_t CAPACITY = 128;

  constexpr Oid() = default;
  constexpr explicit Oid(OidView start) {
    for (const u32 part : start) Append(part);
  }

  // False when it is full.
  constexpr bool Append(u32 sub_identifier) {
    if (size_ == CAPACITY) return false;
    parts_[size_++] = sub_identifier;
    return true;
  }

  constexpr OidView view() const { return OidView(parts_).first(size_); }

 private:
  std::array<u32, CAPACITY> parts_{};
  size_t size_ = 0;
};

}  // namespace zmx
