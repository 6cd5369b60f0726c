// The frame's users: one on each control port. In a storm they send takes and locks at their own pace. At all
// times they keep their line alive and remember what was last tallied to them.
#pragma once

#include <deque>
#include <functional>

#include "sim/board/serial_line.h"
#include "sim/peers/host.h"
#include "sim/peers/tlink_packet.h"
#include "tests/campaign/ledger.h"
#include "tests/campaign/tlink_framing.h"

namespace zmx::test::campaign {

inline constexpr std::string_view KEEP_ALIVE = ".#01";

// Who answers on a port. The core knows only the video level, and only the destinations of its router map.
enum class Server { ROUTER, CORE };

class Operator : public Actor {
 public:
  const std::string& name() const { return name_; }
  unsigned requests() const { return requests_; }

  // It asks for something about that often; never again for NEVER.
  void SetPace(Time mean_pause);

  // What it has sent so far in this round may be lost unread, and what was read since `read_since`.
  void Excuse(Time read_since = sim::NEVER) { ledger_.Excuse(name_, read_since); }
  // The same for what it sends in the rest of the round too.
  void ExcuseRound(Time read_since) { ledger_.Excuse(name_, read_since, true); }
  // What that controller reads from it from `since` on, and before `until`.
  void ExcuseReadBy(Slot reader, Time since, Time until = sim::NEVER) {
    ledger_.ExcuseReadBy(name_, reader, since, until);
  }

  void Poll() override;

 protected:
  Operator(Rig& rig, Ledger& ledger, std::string name);

  virtual void Ask() = 0;
  virtual void KeepAlive() = 0;
  void Record(const Request& request);

  Rig& rig_;
  Ledger& ledger_;

 private:
  std::string name_;
  Time mean_pause_ = sim::NEVER;
  Time next_request_ = sim::NEVER;
  Time next_keep_alive_{};
  unsigned requests_ = 0;
};

class TalvexOperator : public Operator {
 public:
  Server server() const { return server_; }
  bool Knows(Level level, int destination) const;

  const Table& tallied() const { return tallied_; }
  void Learn(const Table& table);

  // It has just heard from the frame, and nothing new for so long.
  bool IsQuiet(Time period) const;

  // Interrogates all that the port knows, running the frame meanwhile.
  Table ReadTable();

  void SendLine(const std::string& line) {
    if (line.starts_with(".#")) answers_due_.push_back(rig_.now());
    Send(line + '\r', {});
  }

  // Hears each tally as it arrives, with the time after which it was sent; not the answers to what it asked
  // again.
  using TallyListener = std::function<void(Level level, int destination, int value, Time sent_after)>;
  void OnTally(TallyListener listener) { tally_listener_ = std::move(listener); }

 protected:
  TalvexOperator(Rig& rig, Ledger& ledger, std::string name, Server server);

  virtual void Send(std::string line, std::vector<Request> requests) = 0;
  void Ask() override;
  void KeepAlive() override { SendLine(std::string(KEEP_ALIVE)); }

  // False when a line that has ended is none that the frame may send.
  bool Hear(std::string_view bytes);
  // A bare ".A": the answer to the oldest line sent that is answered so, unless that one was refused.
  virtual void HearAcknowledgement() {}
  void Forget();
  // What it hears from now on was sent since.
  void Connected();

  // As a peer does when the frame asks it to refresh: it asks again for all that it knows, and holds each
  // answer for the latest word unless a tally has come since it asked.
  void Refresh();

  std::string line_;  // As much of it as has arrived.

 private:
  Request RandomRequest();
  void AskForMany();
  bool HearLine();
  void HearTally(Level level, int destination, int value);

  Server server_;
  Table tallied_;
  Table answered_;
  Table refreshing_;  // What has been asked again, and is not known since.
  Time last_heard_{};
  Time last_tally_{};
  TallyListener tally_listener_;
  // A server answers a connection's lines in order. When the answers that are ".A" come, those lines were
  // sent at least so long ago: a line taken for another's answer was sent earlier still.
  std::deque<Time> answers_due_;
  Time sent_after_{};
};

// Has a computer to itself, and connects again whenever its connection ends.
class TcpOperator final : public TalvexOperator {
 public:
  TcpOperator(Rig& rig, Ledger& ledger, sim::Host& host, Slot slot, u16 port, Server server);

  Slot slot() const { return slot_; }

  // Stops reading, and asks for more than the windows between the two ends hold.
  void Stall();
  void Resume();

  // In the middle of a line, with a reset, with a FIN or without a word.
  enum class Parting { RESET, FIN, SILENT };
  void Leave(Parting parting);

  // Asks the core to start again. It does once it reads the request, which may be long after it was sent;
  // `restarting` is called then, or when this connection ends before the answer came.
  void AskToRestart(std::function<void()> restarting);

  void Poll() override;

 private:
  void Send(std::string line, std::vector<Request> requests) override;
  void HearAcknowledgement() override;
  void Connect();

  sim::Host& host_;
  Slot slot_;
  sim::Endpoint server_address_;
  sim::Host::Connection connection_;
  Time reconnect_at_ = sim::NEVER;
  // A server answers a connection's lines in order: for each line sent that is answered with ".A", whether
  // it is the request to start again.
  std::deque<bool> acknowledged_lines_;
  std::function<void()> restarting_;
};

// The far end of a serial line that can be made noisy.
class NoisyLine : sim::Pinned {
 public:
  NoisyLine(Rig& rig, sim::SerialLine& line);
  ~NoisyLine();

  void SetNoisy(bool noisy) { noisy_ = noisy; }

  // While it is noisy there are bursts between the messages, and some messages have one byte spoilt. A
  // burst or a spoilt message loses the framing of what follows until a clean keep-alive comes.
  struct Sent {
    bool spoilt;
    bool framing_lost;
    std::string bytes;  // All that went on the line: the burst, and the message as it was sent.
  };
  Sent Send(std::string message, bool keep_alive = false);
  std::string TakeReceived() { return std::exchange(received_, {}); }
  const sim::SerialLine& line() const { return line_; }

 private:
  Rig& rig_;
  sim::SerialLine& line_;
  std::string received_;
  bool noisy_ = false;
  bool framing_lost_ = false;
};

class SerialOperator final : public TalvexOperator {
 public:
  // Without a slot it is one of the lines that both controllers share.
  SerialOperator(Rig& rig, Ledger& ledger, const std::string& line, std::optional<Slot> slot, Server server);

  NoisyLine& line() { return line_end_; }
  std::optional<Slot> slot() const { return slot_; }

  // Its port will be closed for a part of that time, and it will miss tallies.
  void ExpectGap(Time duration) { gap_end_ = std::max(gap_end_, rig_.now() + duration); }

  void Poll() override;

 private:
  void Send(std::string line, std::vector<Request> requests) override;

  NoisyLine line_end_;
  std::optional<Slot> slot_;
  Time gap_end_{};
};

// Polls, and takes. Where the core has the line for its panels, all this is noise to it. It knows which of
// its frames the slave's framer can have read whole, and when a controller that has newly gained control
// has answered a poll.
class TlinkOperator final : public Operator {
 public:
  TlinkOperator(Rig& rig, Ledger& ledger, const std::string& line)
      : Operator(rig, ledger, line), line_end_(rig, rig.serial(line)) {
    ledger.AddPort(name());
  }

  NoisyLine& line() { return line_end_; }

  void Poll() override;

 private:
  void Ask() override;
  void KeepAlive() override;
  // False when the slave cannot have read it whole.
  bool Send(const sim::Bytes& body);
  void HearAnswers();

  NoisyLine line_end_;
  TlinkFraming framing_;
  sim::tlink::Receiver answers_;
  Time answered_at_{};                  // When the last byte of an answer came.
  bool polled_ = false;                 // Since control last became steady.
  bool acknowledged_ = false;           // A poll sent since then.
  std::optional<Time> changing_since_;  // What was sent from then on may be lost with the change.
};

}  // namespace zmx::test::campaign
