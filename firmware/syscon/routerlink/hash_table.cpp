/*
 * Chains entries by hash. LinkTo gives the pointer that refers to a key's entry or ends its chain,
 * so Insert and Remove need only overwrite it.
 */
#include "syscon/routerlink/hash_table.h"

#include <algorithm>

namespace zmx {

// The hash of ELF symbol tables.
u32 CHashTable::Hash(Key key) {
  constexpr u32 TOP_BITS = 0xF0000000;
  u32 hash = 0;
  for (const u8 byte : key) {
    hash = (hash << 4) + byte;
    // Folding the top four bits into bits 4 to 7 keeps the hash within 28 bits, so the next shift
    // loses none. Key bytes 1, 2, 3 give 1, 18, 291.
    hash = (hash ^ (hash & TOP_BITS) >> 24) & ~TOP_BITS;
  }
  return hash;
}

CHashTable::Entry*& CHashTable::LinkTo(Key key) {
  Entry** link = &buckets_[Hash(key) % BUCKETS];
  while (*link != nullptr && !std::ranges::equal((*link)->key, key)) link = &(*link)->next_in_bucket;
  return *link;
}

bool CHashTable::Insert(Key key, Entry* entry) {
  Entry*& link = LinkTo(key);
  if (link != nullptr) return false;
  *entry = {.key = key};
  link = entry;
  return true;
}

bool CHashTable::Remove(Key key) {
  Entry*& link = LinkTo(key);
  if (link == nullptr) return false;
  link = link->next_in_bucket;
  return true;
}

CHashTable::Entry* CHashTable::First() const {
  for (Entry* entry : buckets_) {
    if (entry != nullptr) return entry;
  }
  return nullptr;
}

}  // namespace zmx
