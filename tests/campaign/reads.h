// What the controllers read. Each core and each router notes every take and lock that it reads, as it reads
// it, and the ledger learns so which requests can no longer be lost with their client: once read, a request
// is carried out or refused, whatever its client does next. A take or lock that a core reads must reach its
// router soon, unless the core refuses it. The core also notes each as it passes it on, so that two read at
// once by two ports are known in the order in which they go. A router notes each frame under which it files
// what it read, and the campaign hears the frame's references and what the cards are sent: a take of an
// output that a router reads must reach the cards at the switching point at which it is due, unless the
// router refuses it or another take of that output due there goes to the cards in its place. So must a take
// of an output's redundancy mode, as the word that tells the cards its paths, and a monitor's take, as the
// crosspoint of its line of the monitor bus. A take from a line that both controllers share is one request
// read twice: it reaches the cards once. While a lock that a router read is in force, a take of its
// destination from another port is refused.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <variant>

#include "sim/frame/references.h"
#include "tests/campaign/ledger.h"

namespace zmx::test::campaign {

class Reads final : public Actor {
 public:
  Reads(Rig& rig, Ledger& ledger);
  ~Reads() override;

  // Takes in the notes and the crosspoints of the last step.
  void Poll() override;

  // After a quiet period: every take of an output that a router read has reached the cards at its switching
  // point, unless the controller lost power first, and none was taken against a lock in force. It begins the
  // next round, but for its locks.
  void CheckHandedOn();

  // Of the outputs' reference, the switching points so far; and the controller that writes the cards.
  sim::u64 points() const { return points_; }
  std::optional<Slot> writer() const { return writer_; }
  // The round's locks are kept past its check, for the tallies that reading the tables brings, until the
  // next round begins.
  void ForgetLocks() { lock_reads_.clear(); }
  // Whether a tally of a destination's lock, sent no earlier than switching point `from` and heard at `to`,
  // may name `value`, where the round began with `first`.
  bool LockMayBe(int destination, int value, int first, sim::u64 from, sim::u64 to) const;
  // When a core last began to stop its protocols, and so to read its router's tallies, if it has.
  std::optional<Time> stopping(Slot slot) const { return stopping_[static_cast<size_t>(slot)]; }
  // Hears each crosspoint of an output that the cards are given, as the campaign takes it in.
  void OnCarried(std::function<void(int output, int input)> listener) { carried_ = std::move(listener); }
  // Hears each change to a router's table, video and redundancy modes, as that router stores it.
  using TableListener = std::function<void(Slot slot, Time when, Level level, int destination, int value)>;
  void OnTableChange(TableListener listener) { table_changes_ = std::move(listener); }

 private:
  struct CoreRead {
    Time when;
    std::string port;
    Request request;
    std::optional<unsigned> number;  // The ledger's.
    std::optional<unsigned> passed;  // In the order in which the core passed its reads on.
    // A list's takes go on once the core has written its answer, which waits for room on the connection.
    std::optional<Time> answered;
  };

  // The switching points of the outputs' reference, counted from the start of the run, between which a take
  // may go to the cards.
  struct Window {
    sim::u64 first;
    sim::u64 last;
    // Shares a switching point with that run of the writer's.
    bool Meets(Window run) const { return first <= run.last && run.first <= last; }
  };
  static constexpr Window UNFILED{~sim::u64{}, ~sim::u64{}};

  struct RouterRead {
    Time when;
    Slot reader;
    Level level;
    std::string port;
    int value;
    std::optional<unsigned> number;       // The ledger's number of the request, when it is known.
    bool standby;                         // Its router was not the one that writes the cards.
    sim::u64 point;                       // The latest switching point then.
    std::optional<sim::u64> maybe_filed;  // The frame under which it may have been filed already.
    Window filed = UNFILED;               // The frames under which it may have been filed.
    Window due = UNFILED;
    // The last switching point at which it may reach the cards itself: the first one that it is due at,
    // unless its partner took it late.
    sim::u64 landing = UNFILED.last;
    bool done = false;     // The cards have it, it was refused, or it is lost with its controller's power.
    bool carried = false;  // The cards have it.
    bool refused = false;
    bool in_refused_list = false;
  };
  using RouterReads = std::multimap<int, RouterRead>;

  struct LockRead {
    Time when;
    Slot reader;
    std::string port;
    int value;
    sim::u64 point = 0;                 // The latest switching point when it was read.
    sim::u64 filed = UNFILED.first;     // The frame.
    sim::u64 in_force = UNFILED.first;  // From this switching point on.
    bool refused = false;
    bool lost = false;  // With its controller's power, before its partner had heard of it.
  };

  void Hear(Slot slot, Time when, std::string_view note);
  std::optional<unsigned> HandOn(Slot slot, const Request& request);
  void Restart(Slot slot);
  void HearRouter(Slot slot, Time when, std::string_view port, std::string_view line, bool refused,
                  std::span<const std::optional<unsigned>> numbers = {});
  void HearLateTake(Slot slot, Level level, int destination, int value, unsigned count);
  void Switch(Level level, int destination, int value);
  bool Left(const RouterRead& due) const;
  void SwitchMonitor(int line, int input);
  bool MonitorStopped(int destination, const RouterRead& take) const;
  void HearLock(Slot slot, Time when, const std::string& user, const Request& request, bool refused);
  void CheckLocks() const;
  void File(Slot slot, unsigned count);
  std::optional<sim::u64> MaybeFiled(Slot slot) const;
  sim::u64 FrameOf(unsigned count) const;
  unsigned TermAt(sim::u64 point) const;
  void FollowControl();
  void BeginRun(Slot slot, bool announced);
  void BeginRunOfCards(Window run);
  Time LastByteSent(Slot slot) const;
  void ExtendRun();
  std::optional<std::string> UserOf(Slot slot, std::string_view port) const;

  Rig& rig_;
  Ledger& ledger_;
  struct Note {
    Slot slot;
    std::string text;
  };
  struct Crosspoint {
    int output;
    int input;
  };
  struct Word {
    int output;
    u16 word;
  };
  struct Tick {
    sim::References::Tick tick;
  };
  struct Announcement {};
  struct Heard {
    Time when;
    std::variant<Note, Crosspoint, Word, Tick, Announcement> what;
  };
  // Since the last step, in the order they came.
  std::vector<Heard> heard_;
  // Of the outputs' reference: the frames and the switching points so far.
  sim::u64 frames_ = 0;
  sim::u64 points_ = 0;
  // The writer in control notes when it begins a run, and whether it tells the cards a new count. It sends
  // what its router released before it began, and takes each batch as it sends it, so a run that lasts sends
  // what was released meanwhile too. A monitor's crosspoints are no run's video.
  Window run_{0, 0};                // The switching points whose releases the video now heard may carry.
  std::vector<Window> runs_;        // Those of the runs of this round, each as far as it went.
  std::optional<Window> next_run_;  // Begun, and its count not yet heard.
  // Begun without a count, and not before the last byte that its writer had sent by then, which may be the
  // last run's video: the cards hear what follows it after that.
  std::optional<std::pair<Window, Time>> quiet_run_;
  bool announced_early_ = false;  // A count heard before the writer noted its run.
  sim::u64 taken_ = 0;            // The latest switching point released when the last run began.
  // By controller, the frame in which its writer last began one.
  std::array<sim::u64, std::size(SLOTS)> began_in_{};
  // By controller, the latest switching point whose takes its router has handed to its writer.
  std::array<sim::u64, std::size(SLOTS)> released_{};
  // Which controller writes the cards. A term of control ends when it loses control; the next begins when
  // one gains it. By term, the switching point at which it began.
  struct Term {
    sim::u64 began;
    std::optional<Slot> writer;
  };
  std::optional<Slot> writer_;
  unsigned control_ = 0;
  std::vector<Term> terms_{{0, std::nullopt}};
  // By controller, the requests that its core read and its router has yet to read, the oldest first.
  std::array<std::deque<CoreRead>, std::size(SLOTS)> pending_;
  unsigned passed_ = 0;
  std::array<bool, std::size(SLOTS)> powered_{};  // At the last step.
  std::array<std::optional<Time>, std::size(SLOTS)> stopping_{};
  // By output, the takes that the routers read in this round, the oldest first.
  RouterReads router_reads_;
  // By controller, what its router has read and not yet filed under a frame.
  std::array<std::vector<RouterReads::iterator>, std::size(SLOTS)> unfiled_;
  std::array<std::vector<std::pair<int, size_t>>, std::size(SLOTS)> unfiled_locks_;
  // By controller, the frame under which its router last filed, and the frame in which it did.
  std::array<std::pair<sim::u64, sim::u64>, std::size(SLOTS)> last_filed_{};
  // By destination, the locks and unlocks that the routers read in this round and did not refuse, in order.
  std::map<int, std::vector<LockRead>> lock_reads_;
  std::function<void(int output, int input)> carried_;
  TableListener table_changes_;
};

}  // namespace zmx::test::campaign
