// What the operators have asked for since the last checks, and so what the routes and locks may be now.
#pragma once

#include <map>
#include <set>

#include "tests/campaign/rig.h"
#include "tests/campaign/table.h"

namespace zmx::test::campaign {

struct Request {
  Level level;
  int destination;
  int value;
  bool garbled = false;        // Talvex has no checksum, so a spoilt line may still ask for another source.
  bool lost_to_noise = false;  // It was spoilt, or sent before its line's framing had recovered from noise.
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

  // The ports whose controllers note what they read: all but the panels' own.
  void AddPort(const std::string& port) { ports_.insert(port); }
  bool Knows(const std::string& port) const { return ports_.contains(port); }
  // That controller has read that request from that port: the oldest of its kind that the port sent and that
  // it has not read yet, and that was not excused as lost unread if another can be the one. On a line that
  // both controllers share, that may be one that its partner read first: it is one request, read twice. Gives
  // the number of the request.
  std::optional<unsigned> MarkRead(const std::string& port, const Request& request, Slot reader, Time when);
  // A router that read that request refused it then.
  void MarkRefused(int destination, unsigned number, Time when);
  // That port heard then that a request that it had sent was refused. A Tlink panel hears a NAK for each
  // take that the router that drives its line refuses.
  void HearRefusal(const std::string& port, Time when) { refusals_heard_[port].push_back(when); }

  // What was sent on that port in this round so far, or with `later_too` in all of it, and never read may
  // never arrive through no fault of the firmware; nor, when its controller loses power, what was read since
  // `read_since`.
  void Excuse(const std::string& port, Time read_since = sim::NEVER, bool later_too = false);
  // What that controller reads from that port from `since` on, and before `until`: it has lost power, and
  // reads a line that it shares with its partner as it starts again, or its core stops its protocols.
  void ExcuseReadBy(const std::string& port, Slot reader, Time since, Time until = sim::NEVER) {
    excused_reads_.push_back({port, reader, since, until});
  }

  // What was sent on that port from `since` on, and before `until`, and never read; or refused by every
  // router that read it, where the port heard so, which need not stand. A later call for the same port and
  // start moves the end.
  void ExcuseSent(const std::string& port, Time since, Time until);

  const std::vector<int>& guarded() const { return guarded_; }

  // Somebody has seen that value. It throws if that means a guarded destination moved or lost its lock.
  void CheckGuard(std::string_view witness, Level level, int destination, int value) const;

  // Every request sent to a port whose controller notes what it reads has been read, or is excused.
  bool AllRead() const { return FirstUnread() == nullptr; }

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
    std::optional<Time> read;  // When a controller first read it.
    Slot reader = Slot::TOP;
    bool read_twice = false;         // Its partner read it too, from a line that both share.
    std::vector<Time> refused = {};  // When each router that read it refused it.
  };

  // The requests of a port numbered below `end` that may be lost: those not read, or read since `read_since`.
  struct Excusal {
    std::string port;
    unsigned end;
    Time read_since;
  };
  struct ReadExcusal {
    std::string port;
    Slot reader;
    Time since;
    Time until;
  };

  struct SentExcusal {
    std::string port;
    Time since;
    Time until;
  };

  std::vector<Entry> EntriesOf(Level level, int destination) const;
  const Entry* FirstUnread() const;
  bool SentWhileExcused(const Entry& entry) const;
  bool IsExcused(const Entry& entry) const;
  bool Taken(const Entry& entry) const {
    return entry.read && entry.refused.size() < (entry.read_twice ? 2u : 1u);
  }
  std::set<unsigned> RefusalsHeard() const;
  void CheckOutcome(Level level, int destination, int value, const std::set<unsigned>& refusals_heard) const;

  Rig& rig_;
  Table before_;
  std::vector<int> guarded_;
  std::vector<int> contested_;
  std::multimap<int, Entry> entries_;  // By destination, the oldest first.
  std::set<std::string> ports_;
  std::vector<Excusal> excused_;
  std::vector<ReadExcusal> excused_reads_;
  std::vector<SentExcusal> excused_sent_;
  std::map<std::string, std::vector<Time>> refusals_heard_;  // In the order heard.
  unsigned recorded_ = 0;
};

}  // namespace zmx::test::campaign
