// A chained hash table of entries that carry their own key, so it allocates nothing. Its owner does the
// locking.
#pragma once

#include <array>
#include <span>

#include "arch/types.h"

namespace zmx {

class CHashTable {
 public:
  using Key = std::span<const u8>;

  struct Entry {
    Key key{};  // The bytes must stay as they are while the entry is in a table.
    Entry* next_in_bucket = nullptr;
  };

  static u32 Hash(Key key);

  bool Insert(Key key, Entry* entry);  // False when the key is taken.
  bool Remove(Key key);

  // Null when there is none.
  Entry* Find(Key key) { return LinkTo(key); }
  Entry* First() const;

 private:
  static constexpr size_t BUCKETS = 1009;

  // The pointer to the key's entry, or the null that ends its chain.
  Entry*& LinkTo(Key key);

  std::array<Entry*, BUCKETS> buckets_{};
};

}  // namespace zmx
