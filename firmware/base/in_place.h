// Room for an object that is built later and never destroyed, in place of a heap.
#pragma once

#include <new>

#include "arch/types.h"
#include "base/scope_guard.h"

namespace zmx {

// Holds whichever object was last put there; its owner knows the type. This is how a handle carries the
// state of a driver that it knows nothing of.
template <size_t SIZE>
class InPlace : Pinned {
 public:
  // Members without an initialiser are left as they were, so that large buffers are not cleared.
  template <typename T>
  T& Make() {
    static_assert(sizeof(T) <= SIZE && alignof(T) <= alignof(u64));
    return *new (bytes_) T;
  }

  template <typename T>
  T& As() {
    static_assert(sizeof(T) <= SIZE);
    return *std::launder(reinterpret_cast<T*>(bytes_));
  }

 private:
  alignas(u64) u8 bytes_[SIZE];
};

// A static object whose type has a destructor. The firmware never exits, so nothing could run it.
template <typename T>
class NeverDestroyed {
 public:
  NeverDestroyed() { room_.template Make<T>(); }

  T* get() { return &room_.template As<T>(); }
  T& operator*() { return *get(); }
  T* operator->() { return get(); }

 private:
  InPlace<sizeof(T)> room_;
};

}  // namespace zmx
