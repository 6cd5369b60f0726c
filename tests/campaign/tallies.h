// Every tally that a client hears, checked as it comes. Runs between two steps of the engine, after the
// reads have taken in that step's crosspoints and the clients what they heard.
//
// A tally of an output names what the cards were given for it, counting from the switching point in which
// they heard it: the writer tallies each batch as soon as it has sent it, and the cards make it at the next
// switching point, so the tally may come first by one. A client hears a destination's tallies in the order in
// which they were sent, so each names what the cards were given at or after what the one before it named. The
// standby names its own table, which is ahead of the cards by as much as a take's late path, and holds for a
// moment a take that the late path brings to the cards together with a later one, which replaces it there.
// While no controller writes the cards, and around a change of control, the routers tally what they no longer
// send, and leave it to the next controller in control to load every card: such a tally names what the cards
// were given by the round's end. Where the cards were not given it, a tally of the standby's or one left so
// names what its router's table held meanwhile, as does every tally of a monitor or a redundancy mode: each
// router notes every change to its table as it stores it.
#pragma once

#include <deque>

#include "tests/campaign/crew.h"
#include "tests/campaign/reads.h"
#include "tests/campaign/table.h"

namespace zmx::test::campaign {

class TallyCheck : sim::Pinned {
 public:
  TallyCheck(Rig& rig, const Ledger& ledger, Reads& reads, Crew& crew);
  ~TallyCheck();

  // Checks each tally whose bound has passed.
  void Poll();

  // After a quiet period: checks every tally still waiting, and begins the round from that table.
  void Begin(const Table& table);

 private:
  static constexpr sim::u64 OPEN = ~sim::u64{};

  struct Heard {
    Level level;
    int destination;
    int value;
    Time when;
    Time sent_after;
    sim::u64 sent;   // The latest switching point before it was sent, as far as the client can tell.
    sim::u64 point;  // The latest switching point when it was heard.
    bool standby;    // Its controller did not write the cards.
    bool unwritten;  // Nobody did.
    std::optional<Slot> writer;
  };
  struct Client {
    TalvexOperator* user;
    std::optional<Slot> slot;  // None on a line that both share, which the controller in control drives.
    std::deque<Heard> waiting;
    std::vector<size_t> named;    // By output, the place in `carried_` that its last tally named.
    std::vector<Heard> of_table;  // Heard in this step, to be checked once the reads have its changes.
  };
  struct Carried {
    sim::u64 point;
    int input;
  };
  struct Held {
    Time from;
    int value;
  };
  // Of a level of a router's table, by destination, what it held from the round's start, oldest first.
  using Tables = std::array<std::vector<std::vector<Held>>, 2>;

  void Hear(Client& client, Level level, int destination, int value, Time sent_after);
  void CheckTable(const Client& client, const Heard& tally) const;
  void CheckCarried(Client& client, const Heard& tally, sim::u64 bound);
  bool TableHeld(const Client& client, const Heard& tally) const;
  std::string TableHistory(const Client& client, const Heard& tally) const;
  std::vector<Slot> RoutersOf(const Client& client, const Heard& tally) const;
  bool Left(const Heard& tally) const;
  sim::u64 PointAt(Time when) const;
  void FollowControl();

  Rig& rig_;
  const Ledger& ledger_;
  Reads& reads_;
  std::deque<Client> clients_;
  std::vector<std::vector<Carried>> carried_;    // By output, from the start of the round.
  Table first_;                                  // The round's first table.
  std::array<Tables, std::size(SLOTS)> tables_;  // By controller, its router's video and modes.
  std::optional<Slot> writer_;
  std::vector<sim::u64> control_changes_;  // The switching points at which the writer changed, this round.
  std::vector<std::pair<sim::u64, Time>> point_times_;  // When each switching point of the round was seen.
  sim::u64 round_began_ = 0;
  bool begun_ = false;
};

}  // namespace zmx::test::campaign
