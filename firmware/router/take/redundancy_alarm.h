// Reports changes of path. The alarm stands while an output is on its redundant path; the trap is a pulse
// after any change, in either direction. The writer notes changes and the thread "FLNK" reports them: each
// deadline is one word.
#pragma once

#include "router/cards/polled_deadline.h"

namespace zmx {

class CZmxMultiMasterRouter;

class RedundancyAlarm {
 public:
  // A burst of changes is reported once.
  void NotePathChange();

  void Update(const CZmxMultiMasterRouter& routes);

 private:
  PolledDeadline recheck_;
  PolledDeadline trap_hold_;
  bool alarm_raised_ = false;
};

}  // namespace zmx
