// The pages in which route records wait for the system log to send them. Any thread may append, and never
// blocks; one thread drains.
#pragma once

#include <array>
#include <string_view>

#include "base/bounded_string.h"

namespace zmx {

class RouteLog {
 public:
  static constexpr u32 PAGE_COUNT = 32;
  static constexpr size_t PAGE_CAPACITY = 1023;

  void Clear();

  // A record is never split between two pages. False when it was dropped, the ring being full.
  bool Append(std::string_view record);

  // Closes the open page if no other waits and nothing was appended since the last call.
  void CloseIfQuiet();

  // Null when no page is closed. The text stays as it is until `ReleaseOldest`.
  const char* OldestClosed() const;
  void ReleaseOldest();

 private:
  using Page = BoundedString<PAGE_CAPACITY>;

  Page& open_page() { return pages_[(oldest_ + closed_) % PAGE_COUNT]; }

  std::array<Page, PAGE_COUNT> pages_;  // Those that are neither closed nor open are empty.
  u32 oldest_ = 0;
  u32 closed_ = 0;
  bool dirty_ = false;
};

}  // namespace zmx
