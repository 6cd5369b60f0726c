// Up to CAPACITY crosspoints, as the two lists that packets, calls and tallies take.
#pragma once

#include <array>
#include <span>

#include "base/assert.h"
#include "router/take/route_types.h"

namespace zmx {

struct Crosspoint {
  TSrcDest destination;
  TSrcDest source;
};

template <size_t CAPACITY>
class XptBatch {
 public:
  // The batch must not be full: callers send and clear it, or check full(), first.
  void Add(Crosspoint crosspoint) {
    ZMX_ASSERT(!full());
    destinations_[size_] = crosspoint.destination;
    sources_[size_++] = crosspoint.source;
  }
  // The old entries stay in the arrays, but size_ hides them from the lists.
  void Clear() { size_ = 0; }

  Crosspoint operator[](size_t index) const { return {destinations_[index], sources_[index]}; }
  // A view into the batch, with the size of this moment. It must not outlive the batch, and a
  // later Add does not lengthen it.
  std::span<const TSrcDest> destinations() const { return {destinations_.data(), size_}; }
  std::span<const TSrcDest> sources() const { return {sources_.data(), size_}; }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == CAPACITY; }

 private:
  // Entries with the same index belong together.
  std::array<TSrcDest, CAPACITY> destinations_{};
  std::array<TSrcDest, CAPACITY> sources_{};
  size_t size_ = 0;
};

}  // namespace zmx
