// The core's name tables: the two that the whole system shares, and spares for panels with names of their
// own. The panel protocols' threads take and release the spares; the mutex guards the lists, not the tables.
#pragma once

#include "board/platform_services.h"
#include "syscon/config/name_table.h"

namespace zmx {

class CNameTablePool {
 public:
  static constexpr size_t SPARE_TABLES = 16;

  // Makes every spare table free.
  void Init();

  // Null when none is left. The table holds whatever its last user left in it.
  CNameTable* Take();

  // Null and the two system tables are ignored.
  void Release(CNameTable* table);

  CNameTable* GetSystemNames() { return &system_names_; }
  CNameTable* GetDisplayNames() { return &display_names_; }

  int in_use() const { return used_.GetCount(); }

 private:
  PlatformMutexType mutex_;
  std::array<CNameTable, SPARE_TABLES> spares_;
  CNameTable system_names_;
  CNameTable display_names_;
  TIntrusiveList<CNameTable> free_;
  TIntrusiveList<CNameTable> used_;
};

}  // namespace zmx
