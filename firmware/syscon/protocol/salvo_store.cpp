/*
 * Finds the salvo anew and works on it under the mutex in each call, and returns copies, so no
 * reader holds a pointer into a record that another thread edits.
 */
#include "syscon/protocol/salvo_store.h"

namespace zmx {

std::optional<u32> SalvoStore::Count(int salvo) {
  const MutexLock hold(mutex_);
  const TScSalvo* const record = Find(salvo);
  return record != nullptr ? std::optional(record->count) : std::nullopt;
}

std::optional<TScSalvo::Crosspoint> SalvoStore::At(int salvo, u32 index) {
  const MutexLock hold(mutex_);
  const TScSalvo* const record = Find(salvo);
  // Bounded by the count, not the array's size: Clear resets only the count and leaves old
  // crosspoints behind it.
  return record != nullptr && index < record->count ? std::optional(record->crosspoints[index])
                                                    : std::nullopt;
}

bool SalvoStore::Append(int salvo, TScSalvo::Crosspoint crosspoint) {
  const MutexLock hold(mutex_);
  TScSalvo* const record = Find(salvo);
  // A full salvo refuses the crosspoint and keeps what it has.
  if (record == nullptr || record->count >= record->crosspoints.size()) return false;
  record->crosspoints[record->count++] = crosspoint;
  return true;
}

bool SalvoStore::Clear(int salvo) {
  const MutexLock hold(mutex_);
  TScSalvo* const record = Find(salvo);
  if (record != nullptr) record->count = 0;
  return record != nullptr;
}

}  // namespace zmx
