// A first-in first-out queue of at most CAPACITY items. Its owner does the locking.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "arch/types.h"

namespace zmx {

template <typename T, size_t CAPACITY>
class Ring {
 public:
  // False when it is full.
  constexpr bool Push(const T& item) {
    if (full()) return false;
    (*this)[size_++] = item;
    return true;
  }
  constexpr std::optional<T> Pop() {
    if (empty()) return std::nullopt;
    const T item = (*this)[0];
    Discard(1);
    return item;
  }

  // Both return how many items they moved.
  constexpr size_t Write(std::span<const T> items) {
    const size_t count = std::min(items.size(), room());
    for (size_t i = 0; i < count; ++i) (*this)[size_++] = items[i];
    return count;
  }
  constexpr size_t Read(std::span<T> items) {
    const size_t count = std::min(items.size(), size_);
    for (size_t i = 0; i < count; ++i) items[i] = (*this)[i];
    Discard(count);
    return count;
  }

  // Drops the oldest items.
  constexpr void Discard(size_t count) {
    count = std::min(count, size_);
    head_ = (head_ + count) % CAPACITY;
    size_ -= count;
  }
  constexpr void Clear() { Discard(size_); }

  // Index 0 is the oldest.
  constexpr T& operator[](size_t index) { return items_[(head_ + index) % CAPACITY]; }
  constexpr const T& operator[](size_t index) const { return items_[(head_ + index) % CAPACITY]; }

  constexpr size_t size() const { return size_; }
  constexpr size_t room() const { return CAPACITY - size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr bool full() const { return size_ == CAPACITY; }
  static constexpr size_t capacity() { return CAPACITY; }

 private:
  std::array<T, CAPACITY> items_{};
  size_t head_ = 0;
  size_t size_ = 0;
};

}  // namespace zmx
