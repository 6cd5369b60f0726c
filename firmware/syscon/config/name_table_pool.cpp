/*
 * Moves spare tables between a free and a used list, from head to tail, so the one released
 * longest ago goes out first.
 */
#include "syscon/config/name_table_pool.h"

namespace zmx {

void CNameTablePool::Init() {
  const MutexLock hold(mutex_);
  free_.Init();
  used_.Init();
  for (CNameTable& table : spares_) free_.AddTail(&table);
}

CNameTable* CNameTablePool::Take() {
  const MutexLock hold(mutex_);
  CNameTable* table = free_.RemoveHead();
  used_.AddTail(table);
  return table;
}

void CNameTablePool::Release(CNameTable* table) {
  const MutexLock hold(mutex_);
  // This also stops a second release from putting a table on the free list twice.
  if (!used_.Contains(table)) return;
  used_.Remove(table);
  free_.AddTail(table);
}

}  // namespace zmx
