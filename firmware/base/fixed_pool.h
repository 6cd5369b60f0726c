// COUNT objects that are lent out and given back, by next fit. An object is built once and keeps its
// contents between loans. Its owner does the locking.
#pragma once

#include <array>

#include "arch/types.h"
#include "base/assert.h"

namespace zmx {

template <typename T, size_t COUNT>
class FixedPool {
 public:
  // Null when all are lent out.
  T* Allocate() {
    if (in_use_ == COUNT) return nullptr;
    while (lent_[cursor_]) cursor_ = (cursor_ + 1) % COUNT;
    lent_[cursor_] = true;
    ++in_use_;
    return &objects_[cursor_];
  }

  void Free(T* object) {
    const size_t index = IndexOf(object);
    ZMX_ASSERT(lent_[index]);
    lent_[index] = false;
    --in_use_;
  }

  size_t IndexOf(const T* object) const {
    const auto index = static_cast<size_t>(object - objects_.data());
    ZMX_ASSERT(index < COUNT);
    return index;
  }
  bool IsLent(size_t index) const { return lent_[index]; }
  T& operator[](size_t index) { return objects_[index]; }
  const T& operator[](size_t index) const { return objects_[index]; }

  size_t in_use() const { return in_use_; }
  size_t available() const { return COUNT - in_use_; }
  static constexpr size_t capacity() { return COUNT; }

 private:
  std::array<T, COUNT> objects_{};
  std::array<bool, COUNT> lent_{};
  size_t in_use_ = 0;
  size_t cursor_ = 0;
};

}  // namespace zmx
