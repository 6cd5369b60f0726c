#include "syscon/config/router_records.h"

#include <utility>

namespace zmx {

void CRouterRecordList::Init() {
  if (!std::exchange(initialised_, true)) PutFree(&record_);
}

void CRouterRecordList::ReleaseAll() {
  while (CRouterRecord* record = used_.RemoveHead()) PutFree(record);
}

CRouterRecord* CRouterRecordList::FindById(int id) const {
  for (CRouterRecord& record : used_)
    if (record.id == id) return &record;
  return nullptr;
}

bool CRouterRecordList::LoadRouter(CRouterRecord* record, const char* directory, int id) {
  BoundedString<sizeof "routerffffffff.kvml"> name;
  name.Format("router%02x.kvml", static_cast<u32>(id));
  if (!parser_.Init(directory, name.c_str(), &record->map)) return false;
  record->id = id;
  return true;
}

}  // namespace zmx
