#include "report/route_log.h"

#include "kernel/critical_section.h"

namespace zmx {

void RouteLog::Clear() {
  const CriticalSection section;
  for (Page& page : pages_) page.Clear();
  oldest_ = closed_ = 0;
  dirty_ = false;
}

bool RouteLog::Append(std::string_view record) {
  const CriticalSection section;
  if (open_page().size() + record.size() > PAGE_CAPACITY) {
    if (closed_ == PAGE_COUNT - 1) return false;
    ++closed_;
  }
  open_page().Append(record);
  dirty_ = true;
  return true;
}

void RouteLog::CloseIfQuiet() {
  const CriticalSection section;
  if (closed_ != 0) return;
  if (!dirty_ && !open_page().empty()) ++closed_;
  dirty_ = false;
}

// Only the thread that drains takes a closed page away, so it needs no lock to look.
const char* RouteLog::OldestClosed() const { return closed_ == 0 ? nullptr : pages_[oldest_].c_str(); }

void RouteLog::ReleaseOldest() {
  const CriticalSection section;
  pages_[oldest_].Clear();
  oldest_ = (oldest_ + 1) % PAGE_COUNT;
  --closed_;
}

}  // namespace zmx
