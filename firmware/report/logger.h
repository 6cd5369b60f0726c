// The system log: event lines, which go out at once, and route records, which the background loop sends a
// page at a time. Any thread may write to it; only the console changes its settings.
#pragma once

#include "base/bounded_string.h"
#include "base/scope_guard.h"
#include "report/route_log.h"

namespace zmx {

// With none of them set, nothing is logged.
enum LogFlag : u8 {
  LOG_SERVER = 1,
  LOG_FILE = 2,  // Kept in the settings; no file is written.
  LOG_CONSOLE = 4,
  LOG_THREADSTAMP = 8,
  LOG_TIMESTAMP = 16,
};

class CLogger : Pinned {
 public:
  static CLogger& Instance();

  // Those with a result return 0, or -1 when a settings record could not be written.
  int Start();
  int LoadSettings();
  void ApplySettings();
  void Stop();  // Until the next `ApplySettings`.

  // May block on the network.
  [[gnu::format(printf, 2, 3)]] int Printf(const char* format, ...);

  // Never blocks. Returns the length of the record, or 0 when it was not taken.
  int LogXpt(u16 level, u16 destination, u16 source);

  // Sends at most one page. A request, once a second, also closes a page that has stopped growing.
  void Flush(bool request);

  // The console edits a copy of the settings. Saving stores it, but does not apply it.
  void ShowSettings() const;
  void SetFlags(u8 flags) { edited_.flags |= flags; }
  void ClearFlags(u8 flags) { edited_.flags &= static_cast<u8>(~flags); }
  void ClearAllFlags() { edited_.flags = 0; }
  void SetServerIp(const char* address) { edited_.server.Assign(address); }
  void SetServerPort(u32 port) { edited_.port = port; }
  int SaveSettings();

 private:
  struct Settings {
    u8 flags = 0;
    u32 port = 0;
    BoundedString<15> server;
    BoundedString<20> file;
  };
  struct Records;

  Settings settings_;
  Settings edited_;
  bool started_ = false;
  RouteLog routes_;
};

}  // namespace zmx
