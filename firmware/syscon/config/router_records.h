// The maps of the routers that the core controls. There is room for one. The lists belong to the core's main
// thread; the protocols only read the records.
#pragma once

#include "base/intrusive_list.h"
#include "syscon/config/router_io_parser.h"
#include "syscon/config/router_map.h"

namespace zmx {

struct CRouterRecord : TIntrusiveNode<> {
  void SetOutputMonitor(u32 index, TSrcDest dest) { map.SetOutputMonitor(index, dest); }
  void SetInputMonitor(u32 index, TSrcDest dest) { map.SetInputMonitor(index, dest); }
  TSrcDest GetOutputMonitor(u32 index) const { return map.GetOutputMonitor(index); }
  TSrcDest GetInputMonitor(u32 index) const { return map.GetInputMonitor(index); }
  bool IsMonitorOutput(u32 dest) const { return map.IsOutputMonitor(dest); }

  CRouterMap map;
  int id = 0;
};

class CRouterRecordList {
 public:
  // Only the first call does anything.
  void Init();

  // A record that has been taken is in neither list until it is put into one. Null when none is free.
  CRouterRecord* TakeFree() { return free_.RemoveHead(); }
  void PutFree(CRouterRecord* record) { free_.AddTail(record); }
  void PutUsed(CRouterRecord* record) { used_.AddTail(record); }
  void ReleaseAll();

  // Among the used records; null when there is none.
  CRouterRecord* FindById(int id) const;

  // From "router00.kvml" for router 0, "router0a.kvml" for router 10.
  bool LoadRouter(CRouterRecord* record, const char* directory, int id);

 private:
  bool initialised_ = false;
  CRouterRecord record_;
  CRouterIoParser parser_;
  TIntrusiveList<CRouterRecord> free_;
  TIntrusiveList<CRouterRecord> used_;
};

}  // namespace zmx
