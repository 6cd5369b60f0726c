// What the operators have asked for since the last checks, and so what the routes and locks may be now.
#pragma once

#include <set>

#include "tests/campaign/rig.h"
#include "tests/campaign/table.h"

namespace zmx::test::campaign {

struct Request {
  Level level;
  int destination;
  int value;
  bool garbled = false;  // Talvex has no checksum, so a spoilt line may still ask for another source.
};

class Ledger {
 public:
  explicit Ledger(Rig& rig) : rig_(rig) {}

  // Begins a round from the table that the checks found. Most of its locks become guarded: nobody will
  // lift them in this round, and everybody will try to move their destinations.
  void Open(const Table& table);

  // Something for an operator to ask. The ports meet on a few destinations, and are alone on most.
  Request RandomTake();
  Request RandomLock();
  Request RandomMode();
  Request RandomMonitorTake();

  // Requests are numbered in the order they were sent, from all ports together.
  void Record(const std::string& port, const Request& request);
  unsigned recorded() const { return recorded_; }

  // What was sent on that port in this round may never arrive, through no fault of the firmware.
  void Excuse(const std::string& port) { excused_.insert(port); }
  // Only the requests recorded after the first `count` of all, on that port, up to now.
  void ExcuseSince(const std::string& port, unsigned count) { unread_.push_back({port, count, recorded_}); }

  const std::vector<int>& guarded() const { return guarded_; }

  // Somebody has seen that value. It throws if that means a guarded destination moved or lost its lock.
  void CheckGuard(std::string_view witness, Level level, int destination, int value) const;

  // Nothing changed that nobody asked for, and where only one port asked, it has had its last word.
  void CheckOutcome(const Table& table) const;

  // For a message: this round's requests for the destination.
  std::string History(int destination) const;

 private:
  struct Entry {
    Time when;
    std::string port;
    Request request;
    unsigned number;
  };

  // Requests that their port's server may have lost unread: those numbered from `first` up to `end`.
  struct Unread {
    std::string port;
    unsigned first;
    unsigned end;
  };

  std::vector<Entry> EntriesOf(Level level, int destination) const;
  bool IsExcused(const Entry& entry) const;
  void CheckOutcome(Level level, int destination, int value) const;

  Rig& rig_;
  Table before_;
  std::vector<int> guarded_;
  std::vector<int> contested_;
  std::multimap<int, Entry> entries_;  // By destination, the oldest first.
  std::set<std::string> excused_;
  std::vector<Unread> unread_;
  unsigned recorded_ = 0;
};

}  // namespace zmx::test::campaign
