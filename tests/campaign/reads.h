// What the controllers read. Each core and each router notes every take and lock that it reads, as it reads
// it, and the ledger learns so which requests can no longer be lost with their client: once read, a request
// is carried out or refused, whatever its client does next. A take or lock that a core reads must reach its
// router, unless the core refuses it. The core also notes each as it passes it on, so that two read at once
// by two ports are known in the order in which they go. A take of an output that a router reads must reach
// the cards, unless the router refuses it or another take of that output goes to the cards in its place. A
// take from a line that both controllers share is one request read twice: it reaches the cards once.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <variant>

#include "tests/campaign/ledger.h"

namespace zmx::test::campaign {

class Reads final : public Actor {
 public:
  Reads(Rig& rig, Ledger& ledger);
  ~Reads() override;

  // Takes in the notes and the crosspoints of the last step.
  void Poll() override;

  // After a quiet period: every request that a core read has reached its router, and every take of an
  // output that a router read has reached the cards, unless the controller lost power first. It begins the
  // next round.
  void CheckHandedOn();

 private:
  struct CoreRead {
    Time when;
    std::string port;
    Request request;
    std::optional<unsigned> number;  // The ledger's.
    std::optional<unsigned> passed;  // In the order in which the core passed its reads on.
  };

  struct RouterRead {
    Time when;
    Slot reader;
    std::string port;
    int value;
    std::optional<unsigned> number;  // The ledger's number of the request, when it is known.
    bool done = false;  // The cards have it, its list was refused, or it is lost with its controller's power.
    bool carried = false;  // The cards have it.
  };

  void Hear(Slot slot, Time when, std::string_view note);
  std::optional<unsigned> HandOn(Slot slot, const Request& request);
  void Restart(Slot slot);
  void HearRouter(Slot slot, Time when, std::string_view port, std::string_view line, bool refused,
                  std::span<const std::optional<unsigned>> numbers = {});
  void Switch(int output, int input);
  std::optional<std::string> UserOf(Slot slot, std::string_view port) const;

  Rig& rig_;
  Ledger& ledger_;
  struct Note {
    Slot slot;
    Time when;
    std::string text;
  };
  struct Crosspoint {
    int output;
    int input;
  };
  std::vector<std::variant<Note, Crosspoint>> heard_;  // Since the last step, in the order they came.
  // By controller, the requests that its core read and its router has yet to read, the oldest first.
  std::array<std::deque<CoreRead>, std::size(SLOTS)> pending_;
  unsigned passed_ = 0;
  std::array<bool, std::size(SLOTS)> powered_{};  // At the last step.
  // By output, the takes that the routers read in this round and did not refuse, the oldest first.
  std::multimap<int, RouterRead> router_reads_;
};

}  // namespace zmx::test::campaign
